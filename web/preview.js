"use strict";
// The first and last lines of a file, with the bytes that tell its format
// shown as labels: what the page shows of a file before and after. It only
// shows bytes; it converts nothing.

const RetroPreview = (() => {
  const linesShown = 5; // at each end
  const chunkBytes = 64 << 10; // read at a time, looking for line ends
  const searchBytes = 4 << 20; // read at most at each end
  const lineBytes = 120; // of a longer line, its start and its end are shown
  const lineEndBytes = 12;

  const CR = 0x0d, LF = 0x0a, TAB = 0x09, END_MARK = 0x1a;
  const labels = new Map([
    [CR, ["CR", "sym-cr", "carriage return"]],
    [LF, ["LF", "sym-lf", "line feed"]],
    [TAB, ["TAB", "sym-tab", "tab"]],
    [END_MARK, ["^Z", "sym-eof", "end mark"]],
    [0x00, ["NUL", "sym-other", "NUL byte"]],
  ]);
  const decoder = new TextDecoder("utf-8");

  // Lines end after each LF; the last may have none.
  function splitLines(bytes) {
    const lines = [];
    let start = 0;
    for (let i = 0; i < bytes.length; i++) {
      if (bytes[i] === LF) {
        lines.push(bytes.subarray(start, i + 1));
        start = i + 1;
      }
    }
    if (start < bytes.length) lines.push(bytes.subarray(start));
    return lines;
  }

  function isControl(byte) {
    return byte < 0x20 || byte === 0x7f;
  }

  // The length of the UTF-8 character (not a control) that starts at
  // bytes[at], or 0 where none does: a byte of an old machine's character
  // set, which is shown as a label.
  function characterLength(bytes, at) {
    const first = bytes[at];
    if (first < 0x80) return isControl(first) ? 0 : 1;
    const length = first >= 0xf8 ? 0 : first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 0;
    if (length === 0 || at + length > bytes.length) return 0;
    let code = first & (0x7f >> length);
    for (let i = at + 1; i < at + length; i++) {
      if ((bytes[i] & 0xc0) !== 0x80) return 0;
      code = (code << 6) | (bytes[i] & 0x3f);
    }
    const shortest = [0, 0, 0x80, 0x800, 0x10000][length];
    const isSurrogate = code >= 0xd800 && code <= 0xdfff;
    return code < shortest || code > 0x10ffff || isSurrogate ? 0 : length;
  }

  function symbol(byte, run) {
    const [text, kind, name] = labels.get(byte) ||
      [byte.toString(16).toUpperCase().padStart(2, "0"), "sym-other",
        isControl(byte) ? "control byte" : "byte that is not UTF-8"];
    const span = document.createElement("span");
    span.className = `sym ${kind}`;
    span.textContent = run > 1 ? `${text} ×${run}` : text;
    span.title = run > 1 ? `${run} × ${name}` : name;
    return span;
  }

  // The bytes of a line as text and labels; a run of the same byte shown
  // as a label is one label with its count, as CP/M's padding of end marks
  // is.
  function appendBytes(element, bytes) {
    for (let i = 0; i < bytes.length; ) {
      let j = i;
      for (let length; j < bytes.length && (length = characterLength(bytes, j)) > 0; ) j += length;
      if (j > i) {
        element.append(decoder.decode(bytes.subarray(i, j)));
      } else {
        j = i + 1;
        const repeats = (at) => bytes[at] === bytes[i] && characterLength(bytes, at) === 0;
        while (j < bytes.length && repeats(j) && bytes[i] !== LF && bytes[i] !== CR) j++;
        element.append(symbol(bytes[i], j - i));
      }
      i = j;
    }
  }

  // `at`, or the start of the UTF-8 character that it falls inside: where
  // a line is cut, so that a converted file's characters stay whole.
  function characterStart(bytes, at) {
    const isContinuation = (i) => i > 0 && i < bytes.length && (bytes[i] & 0xc0) === 0x80;
    let start = at;
    while (at - start < 3 && isContinuation(start)) start--;
    return isContinuation(start) ? at : start;
  }

  function cutMark(bytesLeftOut) {
    const cut = document.createElement("span");
    cut.className = "cut";
    cut.textContent = "…";
    cut.title = bytesLeftOut ? `${bytesLeftOut} bytes not shown` : "more bytes not shown";
    return cut;
  }

  // A line as a row: a long one as its start, a cut and its end; one cut at
  // its end (or start) where it runs past the bytes searched.
  function lineElement({ bytes, cutStart = false, cutEnd = false }) {
    const line = document.createElement("div");
    line.className = "line";
    if (cutEnd) {
      appendBytes(line, bytes.subarray(0, characterStart(bytes, lineBytes)));
      line.append(cutMark());
    } else if (cutStart) {
      line.append(cutMark());
      appendBytes(line, bytes.subarray(characterStart(bytes, Math.max(0, bytes.length - lineBytes))));
    } else if (bytes.length > lineBytes) {
      const headEnd = characterStart(bytes, lineBytes - lineEndBytes);
      const tailStart = characterStart(bytes, bytes.length - lineEndBytes);
      appendBytes(line, bytes.subarray(0, headEnd));
      line.append(cutMark(tailStart - headEnd));
      appendBytes(line, bytes.subarray(tailStart));
    } else {
      appendBytes(line, bytes);
    }
    return line;
  }

  function note(text) {
    const element = document.createElement("p");
    element.className = "note";
    element.textContent = text;
    return element;
  }

  async function bytesOf(blob) {
    return new Uint8Array(await blob.arrayBuffer());
  }

  function joined(chunks) {
    const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  // The file's first bytes, up to the end of its linesShown-th line, the
  // end of the file, or searchBytes.
  async function head(blob) {
    const chunks = [];
    let lineEnds = 0;
    for (let at = 0; at < Math.min(blob.size, searchBytes); at += chunkBytes) {
      const chunk = await bytesOf(blob.slice(at, Math.min(at + chunkBytes, searchBytes)));
      for (let i = 0; i < chunk.length; i++) {
        if (chunk[i] === LF && ++lineEnds === linesShown) {
          chunks.push(chunk.subarray(0, i + 1));
          return joined(chunks);
        }
      }
      chunks.push(chunk);
    }
    return joined(chunks);
  }

  // The file's last bytes: from the start of its linesShown-th line from the
  // end, or from searchBytes before the end, but not before `from`; and
  // whether they start inside a line. The scan reads down to the byte before
  // the lowest start, which tells that, and keeps what it reads, so that the
  // tail is read once.
  async function tail(blob, from) {
    const lowest = Math.max(from, blob.size - searchBytes);
    const bottom = lowest - 1; // `from` is past the file's first byte
    const chunks = []; // the bytes read, the last first
    let lineEnds = 0;
    for (let end = blob.size; end > bottom; ) {
      const start = Math.max(bottom, end - chunkBytes);
      const chunk = await bytesOf(blob.slice(start, end));
      // The file's last LF ends its last line, which is shown.
      const endsLastLine = end === blob.size && chunk[chunk.length - 1] === LF;
      for (let i = chunk.length - (endsLastLine ? 2 : 1); i >= 0; i--) {
        if (chunk[i] === LF && ++lineEnds === linesShown) {
          chunks.push(chunk.subarray(i + 1));
          return { bytes: joined(chunks.reverse()), cutStart: false };
        }
      }
      chunks.push(chunk);
      end = start;
    }
    const bytes = joined(chunks.reverse());
    return { bytes: bytes.subarray(1), cutStart: bytes[0] !== LF };
  }

  // The lines to show, each {bytes, cutStart, cutEnd}, and null for the
  // lines between that are not: all of a short file; else its first and
  // last lines, looked for no further than searchBytes from each end.
  async function excerpt(blob) {
    const first = await head(blob);
    const headLines = splitLines(first).map((bytes) => ({ bytes }));
    if (first.length === blob.size) return headLines;
    if (first[first.length - 1] !== LF) headLines[headLines.length - 1].cutEnd = true;
    const last = await tail(blob, first.length);
    const tailLines = splitLines(last.bytes).map((bytes) => ({ bytes }));
    tailLines[0].cutStart = last.cutStart;
    const from = blob.size - last.bytes.length;
    return [...headLines, ...(from > first.length ? [null] : []), ...tailLines];
  }

  const latest = new WeakMap(); // the last call to show() for each container

  // Shows `blob` in `container`, or `message` where there is no blob; a
  // later call for the same container wins. A blob that cannot be read is
  // said to be so, and its error thrown, unless a later call won.
  async function show(container, blob, message) {
    const call = {};
    latest.set(container, call);
    let shown;
    try {
      shown = blob ? await excerpt(blob) : null;
    } catch (error) {
      if (latest.get(container) !== call) return;
      container.replaceChildren(note(`This could not be read: ${error.message}`));
      throw error;
    }
    if (latest.get(container) !== call) return;
    container.replaceChildren();
    if (!blob) {
      container.append(note(message));
    } else if (blob.size === 0) {
      container.append(note("The file is empty."));
    } else {
      for (const line of shown) {
        container.append(line ? lineElement(line) : note("⋯ lines not shown ⋯"));
      }
    }
  }

  return { show };
})();
