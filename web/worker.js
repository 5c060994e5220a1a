// The worker: surveys and converts files with the WebAssembly core, one job
// at a time, in the order the page sends them, reading each file a block at a
// time. A conversion's result is held in a Blob of at most `limit` bytes, or,
// where the page sends a stream, written to it as it comes. A conversion's
// settings are an object whose keys are the names of the core's settings
// table ({to, tabs, force, charset, ...}), read as retrotext reads its
// options. What it posts back:
//   {type: "settings", id, table, core}  the settings' table: [{name, value,
//       help, choices, byDefault}], value "none", "required" or "optional";
//       core: which core runs, "simd" or "scalar"
//   {type: "progress", id, bytes}  bytes read since the last report
//   {type: "surveyed", id, format, details}
//   {type: "converted", id, verdict, source, reason, failure, blob, changes, size, format, details}
//       blob: the file as it is to be after the conversion (the file itself
//       where it stays as it is; null where it went to the stream); reason:
//       why it is binary, where it is skipped as such; failure: why it
//       cannot be converted, in retrotext's words, where the verdict is
//       fail ("line 3, column 7: byte FFh has no character in msx"); changes: what the
//       conversion changed, in retrotext -v's words, and size, format and
//       details: the result's, where it is converted
//   {type: "tooLarge", id}  the result would pass the limit
//   {type: "zipped", id, blob}
//   {type: "failed", id, message}

// The core built for WebAssembly SIMD where the browser validates a module
// that uses it, else the one built without, which any browser runs: one that
// lacks SIMD refuses the whole of a module with it. The probe is
//   (module (func (result v128) i32.const 0 i8x16.splat i8x16.popcnt))
// whose i8x16.popcnt came last into the standard.
const simdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);
const coreKind = WebAssembly.validate(simdProbe) ? "simd" : "scalar";
const core = (coreKind === "simd" ? createSimdCore : createScalarCore)();
const reportEvery = 4 << 20;

// Feeds `file` to `take(count)` a block at a time through `view()`, the
// module's input block, until the file ends or `take` says stop; `take`
// may be async, and is waited for. The bytes read are reported as progress,
// but for a job's id of null.
async function feed(id, file, view, take) {
  const reader = file.stream().getReader();
  let filled = 0;
  let unreported = 0;
  const pass = (count) => {
    unreported += count;
    if (unreported >= reportEvery && id !== null) {
      postMessage({ type: "progress", id, bytes: unreported });
      unreported = 0;
    }
    return take(count);
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (let at = 0; at < value.length; ) {
        const block = view();
        const count = Math.min(block.length - filled, value.length - at);
        block.set(value.subarray(at, at + count), filled);
        filled += count;
        at += count;
        if (filled === block.length) {
          filled = 0;
          if ((await pass(block.length)) === "stop") return;
        }
      }
    }
    if (filled > 0) await pass(filled);
  } finally {
    reader.cancel().catch(() => {});
    if (id !== null) postMessage({ type: "progress", id, bytes: unreported });
  }
}

async function survey({ id, file }) {
  const { Survey } = await core;
  const survey = new Survey();
  try {
    await feed(id, file, () => survey.inputView(), (count) => survey.add(count));
    return { type: "surveyed", id, format: survey.detectedFormat(), details: survey.details() };
  } finally {
    survey.delete();
  }
}

// Where a conversion's result goes, a piece at a time (a Uint8Array of its
// own or a Blob): write(piece) says whether it was taken, and end() gives
// what the page gets back; size counts the bytes taken.
//
// Held in memory, the result grows as retrotext writes it, gathered into a
// Blob now and then so that the browser may keep it out of memory; only
// copied bytes count towards the next gathering. It takes no more than
// `limit` bytes in all, past which the browser could not read the Blob back.
function heldResult(limit) {
  let blob = new Blob([]);
  let parts = [];
  let copied = 0;
  return {
    size: 0,
    full: false,
    write(piece) {
      const length = sizeOf(piece);
      if (this.size + length > limit) {
        this.full = true;
        return false;
      }
      this.size += length;
      parts.push(piece);
      if (piece instanceof Blob) return true;
      copied += length;
      if (copied >= 16 << 20) {
        blob = new Blob([blob, ...parts]);
        parts = [];
        copied = 0;
      }
      return true;
    },
    // The type keeps a browser from adding an extension to the name that
    // the page downloads the result under.
    async end() {
      return new Blob([blob, ...parts], { type: "application/octet-stream" });
    },
    abort() {},
  };
}

// Written to a stream as it comes (the page pipes it into the file that
// the user chose), each piece waited for, so that no more than a block is
// ever held; a conversion that fails aborts the stream, which leaves no
// half-written file.
function streamedResult(stream) {
  const writer = stream.getWriter();
  return {
    size: 0,
    full: false,
    async write(piece) {
      await writer.write(piece);
      this.size += sizeOf(piece);
      return true;
    },
    async end() {
      await writer.close();
      return null;
    },
    abort(error) {
      return writer.abort(String(error && error.message || error)).catch(() => {});
    },
  };
}

function sizeOf(piece) {
  return piece instanceof Blob ? piece.size : piece.length;
}

// Feeds bytes to the survey that tells what the result holds.
function surveyBytes(survey, bytes) {
  for (let at = 0; at < bytes.length; ) {
    const view = survey.inputView();
    const count = Math.min(view.length, bytes.length - at);
    view.set(bytes.subarray(at, at + count));
    survey.add(count);
    at += count;
  }
}

// Where the conversion's filters wait for the file's format, its first
// block tells it for most files; the rest are read whole first, as
// retrotext reads a file in place, that reading left out of the progress.
async function foresee(file, conversion) {
  let first = true;
  await feed(null, file, () => conversion.inputView(), (count) => {
    if (first) {
      first = false;
      conversion.lookAhead(count);
      if (!conversion.needsForesightFirst()) return "stop";
    }
    conversion.foreseeAdd(count);
    return "go on";
  });
  if (conversion.needsForesightFirst()) conversion.foreseeEnd();
}

// The result goes out as retrotext writes it: nothing while it equals the
// file, then the file's first bytes and each block's result. A block that
// passes as it is goes as a slice of the file, which costs no copy. Where
// the file stays as it is, the result is the file itself. The result's
// survey tells the page what it holds.
async function convert({ id, file, settings, limit, stream }) {
  const { Conversion, Survey } = await core;
  const conversion = new Conversion(settings, file.size);
  const survey = new Survey();
  const result = stream ? streamedResult(stream) : heldResult(limit);
  try {
    if (conversion.needsForesightFirst()) await foresee(file, conversion);
    let writing = false;
    const put = async (piece) => {
      if (!writing && !(await result.write(file.slice(0, conversion.sameStart())))) return false;
      writing = true;
      return result.write(piece);
    };
    // Copied at once: the module's views last only until its next call.
    const keep = async ({ bytes, unchanged }, offset) => {
      const copy = bytes.slice();
      surveyBytes(survey, copy);
      if (!conversion.resultDiffers()) return true;
      return put(unchanged ? file.slice(offset, offset + copy.length) : copy);
    };
    // A verdict convert known before the end (forced) leaves the rest of
    // the file to read only for what it changed.
    let offset = 0; // of the block in the file
    await feed(id, file, () => conversion.inputView(), async (count) => {
      if (conversion.verdict() === "convert") {
        conversion.addToChanges(count);
        return "go on";
      }
      const kept = await keep(conversion.convert(count), offset);
      offset += count;
      return kept && ["pending", "convert"].includes(conversion.verdict()) ? "go on" : "stop";
    });
    if (result.full) return { type: "tooLarge", id };
    const trailer = conversion.finish().slice();
    const verdict = conversion.verdict();
    let blob = file.slice(0, file.size, "application/octet-stream");
    if (verdict === "convert") {
      surveyBytes(survey, trailer);
      if (!(await put(trailer))) return { type: "tooLarge", id };
      blob = await result.end();
    } else if (stream && verdict === "unchanged") {
      await result.write(file);
      blob = await result.end();
    } else if (stream) {
      // A file skipped or failed is not saved, as it is not offered for download.
      await result.abort("skipped");
    }
    return {
      type: "converted", id, verdict, source: conversion.sourceFormat(), reason: conversion.binaryReason(),
      failure: conversion.failure(), blob,
      ...(verdict === "convert" && {
        changes: conversion.changes(), size: result.size, format: survey.detectedFormat(), details: survey.details(),
      }),
    };
  } catch (error) {
    await result.abort(error);
    throw error;
  } finally {
    conversion.delete();
    survey.delete();
  }
}

async function zip({ id, entries }) {
  const blob = await makeZip(entries, (bytes) => postMessage({ type: "progress", id, bytes }));
  return { type: "zipped", id, blob };
}

async function settings({ id }) {
  const { settingsTable } = await core;
  return { type: "settings", id, table: settingsTable(), core: coreKind };
}

const jobs = { settings, survey, convert, zip };
let queue = Promise.resolve();

onmessage = ({ data }) => {
  queue = queue.then(async () => {
    try {
      postMessage(await jobs[data.type](data));
    } catch (error) {
      postMessage({ type: "failed", id: data.id, message: String(error && error.message || error) });
    }
  });
};
