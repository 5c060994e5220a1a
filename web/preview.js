"use strict";
// The first and last lines of a file, with the bytes that tell its format
// shown as labels: what the page shows of a file before and after. It only
// shows bytes; it converts nothing.

const RetroPreview = (() => {
  const linesShown = 5; // at each end
  const edgeBytes = 4096; // read at each end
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

  function isPlain(byte) {
    return byte >= 0x20 && byte !== 0x7f;
  }

  function symbol(byte, run) {
    const [text, kind, name] = labels.get(byte) ||
      [byte.toString(16).toUpperCase().padStart(2, "0"), "sym-other", "control byte"];
    const span = document.createElement("span");
    span.className = `sym ${kind}`;
    span.textContent = run > 1 ? `${text} ×${run}` : text;
    span.title = run > 1 ? `${run} × ${name}` : name;
    return span;
  }

  // The bytes of a line as text and labels; a run of the same control byte
  // is one label with its count, as CP/M's padding of end marks is.
  function appendBytes(element, bytes) {
    for (let i = 0; i < bytes.length; ) {
      let j = i + 1;
      if (isPlain(bytes[i])) {
        while (j < bytes.length && isPlain(bytes[j])) j++;
        element.append(decoder.decode(bytes.subarray(i, j)));
      } else {
        while (j < bytes.length && bytes[j] === bytes[i] && bytes[i] !== LF && bytes[i] !== CR) j++;
        element.append(symbol(bytes[i], j - i));
      }
      i = j;
    }
  }

  function lineElement(bytes) {
    const line = document.createElement("div");
    line.className = "line";
    if (bytes.length > lineBytes) {
      appendBytes(line, bytes.subarray(0, lineBytes - lineEndBytes));
      const cut = document.createElement("span");
      cut.className = "cut";
      cut.textContent = "…";
      cut.title = `${bytes.length - lineBytes} bytes not shown`;
      line.append(cut);
      appendBytes(line, bytes.subarray(bytes.length - lineEndBytes));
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

  // The lines to show: all of a short file; else its first lines, a gap
  // (null), and its last lines, the partial line that the tail starts in
  // left out.
  async function excerpt(blob) {
    if (blob.size <= 2 * edgeBytes) {
      const lines = splitLines(await bytesOf(blob));
      if (lines.length <= 2 * linesShown) return lines;
      return [...lines.slice(0, linesShown), null, ...lines.slice(-linesShown)];
    }
    const head = splitLines(await bytesOf(blob.slice(0, edgeBytes)));
    const tail = splitLines(await bytesOf(blob.slice(blob.size - edgeBytes))).slice(1);
    return [...head.slice(0, linesShown), null, ...tail.slice(-linesShown)];
  }

  // Shows `blob` in `container`, or `message` where there is no blob.
  async function show(container, blob, message) {
    const shown = blob ? await excerpt(blob) : null;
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
