// The worker: surveys and converts files with the WebAssembly core, one job
// at a time, in the order the page sends them, reading each file a block at a
// time. What it posts back:
//   {type: "progress", id, bytes}  bytes read since the last report
//   {type: "surveyed", id, format, details}
//   {type: "converted", id, verdict, source, reason, blob}  blob: the file as
//       it is to be after the conversion (the file itself where it stays as
//       it is); reason: why it is binary, where it is skipped as such
//   {type: "zipped", id, blob}
//   {type: "failed", id, message}

const core = createCore();
const reportEvery = 4 << 20;

// Feeds `file` to `take(count)` a block at a time through `view()`, the
// module's input block, until the file ends or `take` says stop.
async function feed(id, file, view, take) {
  const reader = file.stream().getReader();
  let filled = 0;
  let unreported = 0;
  const pass = (count) => {
    unreported += count;
    if (unreported >= reportEvery) {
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
          if (pass(block.length) === "stop") return;
        }
      }
    }
    if (filled > 0) pass(filled);
  } finally {
    reader.cancel().catch(() => {});
    postMessage({ type: "progress", id, bytes: unreported });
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

// The result is held as retrotext writes it: nothing while it equals the
// file, then the file's first bytes and each block's result, gathered into
// a Blob now and then so that the browser may keep it out of memory. A
// block that passes as it is is kept as a slice of the file, which costs no
// copy; only copied bytes count towards the next gathering.
async function convert({ id, file, target, force }) {
  const { Conversion } = await core;
  const conversion = new Conversion(target, force, file.size);
  try {
    let same = 0;
    let result = null;
    let parts = [];
    let held = 0;
    const keep = ({ bytes, unchanged }, offset) => {
      if (result === null && !conversion.resultDiffers()) {
        same += bytes.length;
        return;
      }
      if (result === null) result = file.slice(0, same);
      if (unchanged) {
        parts.push(file.slice(offset, offset + bytes.length));
        return;
      }
      parts.push(bytes.slice());
      held += bytes.length;
      if (held >= 16 << 20) {
        result = new Blob([result, ...parts]);
        parts = [];
        held = 0;
      }
    };
    let offset = 0; // of the block in the file
    await feed(id, file, () => conversion.inputView(), (count) => {
      keep(conversion.convert(count), offset);
      offset += count;
      return conversion.verdict() === "pending" ? "go on" : "stop";
    });
    const trailer = conversion.finish();
    const verdict = conversion.verdict();
    if (verdict === "convert") {
      if (result === null) result = file.slice(0, same);
      parts.push(trailer.slice());
      result = new Blob([result, ...parts]);
    } else {
      result = file;
    }
    return {
      type: "converted", id, verdict, source: conversion.sourceFormat(), reason: conversion.binaryReason(), blob: result,
    };
  } finally {
    conversion.delete();
  }
}

async function zip({ id, entries }) {
  const blob = await makeZip(entries, (bytes) => postMessage({ type: "progress", id, bytes }));
  return { type: "zipped", id, blob };
}

const jobs = { survey, convert, zip };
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
