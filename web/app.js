"use strict";
// The page: the files chosen, their table, the conversion of all of them to
// one format, the downloads, and the preview of one. The worker from
// engine.js does all the reading, detecting and converting.

const formatLabels = { unix: "Unix", dos: "DOS", cpm: "CP/M", binary: "binary" };

const $ = (id) => document.getElementById(id);
const ui = {
  input: $("file-input"),
  dropZone: $("drop-zone"),
  force: $("force"),
  convert: $("convert"),
  zip: $("download-zip"),
  clear: $("clear"),
  progress: $("progress"),
  progressLabel: $("progress-label"),
  status: $("status"),
  table: $("files"),
  body: document.querySelector("#files tbody"),
  emptyNote: $("empty-note"),
  preview: $("preview"),
  previewName: $("preview-name"),
  before: $("preview-before"),
  after: $("preview-after"),
};

// The worker, and the jobs sent to it that have not answered yet.
const engine = {
  worker: null,
  jobs: new Map(),
  nextId: 1,

  start() {
    const source = new Blob([`(${retrotextWorker})()`], { type: "text/javascript" });
    const url = URL.createObjectURL(source);
    this.worker = new Worker(url);
    URL.revokeObjectURL(url);
    this.worker.onmessage = ({ data }) => this.answer(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      for (const id of [...this.jobs.keys()]) this.answer({ type: "failed", id, message: event.message });
    };
  },

  // Ends every job under way, and starts afresh.
  restart() {
    this.worker.terminate();
    for (const job of this.jobs.values()) job.reject(new Error("stopped"));
    this.jobs.clear();
    this.start();
  },

  // Sends a job; onBytes(n) hears of its progress.
  run(message, onBytes) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.jobs.set(id, { resolve, reject, onBytes });
      this.worker.postMessage({ ...message, id });
    });
  },

  answer(data) {
    const job = this.jobs.get(data.id);
    if (!job) return;
    if (data.type === "progress") {
      job.onBytes(data.bytes);
      return;
    }
    this.jobs.delete(data.id);
    if (data.type === "failed") job.reject(new Error(data.message));
    else job.resolve(data);
  },
};

// One bar for all the work under way: the bytes to read, and those read.
const progress = {
  total: 0,
  done: 0,
  tasks: 0,
  what: null, // what the work under way is, in words
  round: 0, // one more at each reset

  begin(bytes, what) {
    if (this.tasks === 0) this.total = this.done = 0;
    this.tasks++;
    this.total += bytes;
    this.what = what;
    this.show();
    const task = { left: bytes, round: this.round };
    task.advance = (n) => {
      if (task.round !== this.round) return; // from before a reset
      const step = Math.min(n, task.left);
      task.left -= step;
      this.done += step;
      this.show();
    };
    task.end = () => {
      if (task.round !== this.round) return;
      task.advance(task.left);
      this.tasks--;
      this.show();
    };
    return task;
  },

  // Forgets all tasks, which end unseen.
  reset() {
    this.round++;
    this.tasks = this.total = this.done = 0;
    this.what = null;
    this.show();
  },

  show() {
    ui.progress.max = Math.max(this.total, 1);
    ui.progress.value = this.what && this.tasks === 0 ? ui.progress.max : this.done;
    const percent = this.total ? Math.floor((100 * this.done) / this.total) : 100;
    ui.progressLabel.textContent =
      !this.what ? "Nothing to do yet." : this.tasks === 0 ? "Done." : `${this.what}… ${percent}%`;
    updateButtons();
  },
};

let entries = []; // {file, row, cells, result, url}
let settings = 0; // one more each time the target or the force changes, or the list is cleared
let selected = null;
let zipUrl = null;

function target() {
  return document.querySelector('input[name="target"]:checked').value;
}

function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} ${bytes === 1 ? "byte" : "bytes"}`;
  const units = ["KiB", "MiB", "GiB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

function setStatus(text) {
  ui.status.textContent = text;
}

function updateButtons() {
  const busy = progress.tasks > 0;
  ui.convert.disabled = busy || entries.length === 0;
  ui.clear.disabled = entries.length === 0;
  ui.zip.disabled = busy || entries.length === 0 || !entries.every((entry) => entry.result);
  ui.emptyNote.hidden = entries.length > 0;
  ui.table.hidden = entries.length === 0;
}

function cell(row, label, className) {
  const element = document.createElement("td");
  element.setAttribute("role", "cell");
  element.dataset.label = label;
  if (className) element.className = className;
  row.append(element);
  return element;
}

// A control's visible text, and words after it for a screen reader only,
// which tell one row's "Show" or "Download" from another's.
function appendLabel(element, text, hiddenText) {
  element.append(text);
  const hidden = document.createElement("span");
  hidden.className = "visually-hidden";
  hidden.textContent = ` ${hiddenText}`;
  element.append(hidden);
}

function button(text, hiddenText, onClick) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = "small";
  appendLabel(element, text, hiddenText);
  element.addEventListener("click", onClick);
  return element;
}

function addRow(entry) {
  // The roles keep the table a table for screen readers where a phone's
  // narrow screen shows its rows as cards.
  const row = document.createElement("tr");
  row.setAttribute("role", "row");
  const name = document.createElement("th");
  name.scope = "row";
  name.setAttribute("role", "rowheader");
  name.className = "name";
  name.textContent = entry.file.name;
  row.append(name);
  const size = cell(row, "Size", "size");
  size.textContent = sizeText(entry.file.size);
  size.title = `${entry.file.size} bytes`;
  entry.cells = {
    format: cell(row, "Format", "format"),
    details: cell(row, "What it holds", "details"),
    result: cell(row, "Result", "result"),
    actions: cell(row, "Actions", "actions"),
  };
  entry.cells.format.textContent = "reading…";
  entry.show = button("Show", `the first and last lines of ${entry.file.name}`, () => select(entry));
  entry.show.setAttribute("aria-controls", "preview");
  entry.show.setAttribute("aria-pressed", "false");
  entry.buttons = document.createElement("div");
  entry.buttons.className = "buttons";
  entry.buttons.append(entry.show);
  entry.cells.actions.append(entry.buttons);
  entry.row = row;
  ui.body.append(row);
}

async function addFiles(fileList) {
  const added = [...fileList].map((file) => ({ file, result: null }));
  if (added.length === 0) return;
  entries.push(...added);
  added.forEach(addRow);
  setStatus(`${added.length} ${added.length === 1 ? "file" : "files"} added.`);
  if (!selected) select(added[0]);
  await Promise.all(added.map(survey));
}

async function survey(entry) {
  const task = progress.begin(entry.file.size, "Reading");
  try {
    const { format, details } = await engine.run({ type: "survey", file: entry.file }, task.advance);
    entry.cells.format.textContent = formatLabels[format];
    entry.cells.format.dataset.format = format;
    entry.cells.details.textContent = details;
  } catch (error) {
    if (error.message === "stopped") return;
    entry.cells.format.textContent = "—";
    entry.cells.details.textContent = `Could not be read: ${error.message}`;
  } finally {
    task.end();
  }
}

function resultText(result, to) {
  switch (result.verdict) {
    case "convert":
      return `Converted from ${formatLabels[result.source]}`;
    case "unchanged":
      return `Unchanged: already ${formatLabels[to]}`;
    case "skipBinary":
      return `Skipped: binary (${result.reason})`;
    default:
      return "Skipped: its end mark would cut the text";
  }
}

// Forgets the results, which no longer match the settings.
function dropResults() {
  settings++;
  for (const entry of entries) {
    if (entry.url) URL.revokeObjectURL(entry.url);
    entry.url = null;
    entry.result = null;
    entry.download?.remove();
    entry.download = null;
    entry.cells.result.textContent = "";
    delete entry.cells.result.dataset.verdict;
  }
  if (zipUrl) URL.revokeObjectURL(zipUrl);
  zipUrl = null;
  updateButtons();
  if (selected) showAfter();
}

async function convertAll() {
  dropResults();
  const to = target();
  const force = ui.force.checked;
  const these = settings;
  const tasks = entries.map((entry) => [entry, progress.begin(entry.file.size, "Converting")]);
  let counts = { convert: 0, unchanged: 0, skipped: 0, failed: 0 };
  await Promise.all(tasks.map(async ([entry, task]) => {
    try {
      const result = await engine.run({ type: "convert", file: entry.file, target: to, force }, task.advance);
      if (settings !== these) return;
      entry.result = { ...result, to };
      showResult(entry);
      counts[result.verdict === "convert" || result.verdict === "unchanged" ? result.verdict : "skipped"]++;
    } catch (error) {
      if (error.message === "stopped" || settings !== these) return;
      entry.cells.result.textContent = `Failed: ${error.message}`;
      counts.failed++;
    } finally {
      task.end();
    }
  }));
  const parts = [`${counts.convert} converted`, `${counts.unchanged} unchanged`];
  if (counts.skipped) parts.push(`${counts.skipped} skipped`);
  if (counts.failed) parts.push(`${counts.failed} failed`);
  if (settings !== these) return;
  setStatus(`Done converting to ${formatLabels[to]}: ${parts.join(", ")}.`);
  if (selected) showAfter();
}

function showResult(entry) {
  const { result } = entry;
  entry.cells.result.textContent = resultText(result, result.to);
  entry.cells.result.dataset.verdict = result.verdict;
  entry.url = URL.createObjectURL(result.blob);
  const link = document.createElement("a");
  link.className = "button small";
  link.href = entry.url;
  link.download = entry.file.name;
  appendLabel(link, "Download", entry.file.name);
  entry.download = link;
  entry.buttons.append(link);
}

// Names in a ZIP are unique: a second "a.txt" becomes "a (2).txt".
function uniqueNames(names) {
  const taken = new Set();
  return names.map((name) => {
    let unique = name;
    for (let n = 2; taken.has(unique); n++) unique = name.replace(/(\.[^.]*)?$/, ` (${n})$1`);
    taken.add(unique);
    return unique;
  });
}

async function downloadZip() {
  const names = uniqueNames(entries.map((entry) => entry.file.name));
  const zipEntries = entries.map((entry, i) => ({
    name: names[i],
    blob: entry.result.blob,
    lastModified: entry.file.lastModified,
  }));
  const to = entries[0].result.to;
  const total = zipEntries.reduce((sum, entry) => sum + entry.blob.size, 0);
  const task = progress.begin(total, "Making the ZIP");
  try {
    const { blob } = await engine.run({ type: "zip", entries: zipEntries }, task.advance);
    if (zipUrl) URL.revokeObjectURL(zipUrl);
    zipUrl = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = zipUrl;
    link.download = `retrotext-${to}.zip`;
    document.body.append(link);
    link.click();
    link.remove();
    setStatus(`The ZIP of ${entries.length} ${entries.length === 1 ? "file" : "files"} is ready.`);
  } catch (error) {
    if (error.message !== "stopped") setStatus(`No ZIP: ${error.message}`);
  } finally {
    task.end();
  }
}

function select(entry) {
  if (selected) {
    selected.row.classList.remove("selected");
    selected.show.setAttribute("aria-pressed", "false");
  }
  selected = entry;
  entry.row.classList.add("selected");
  entry.show.setAttribute("aria-pressed", "true");
  ui.preview.hidden = false;
  ui.previewName.textContent = entry.file.name;
  showBefore();
  showAfter();
}

let previewsUnderWay = 0;

// The preview is busy until every pane being drawn is drawn, whichever ends last.
async function drawPane(container, blob, message) {
  ui.preview.setAttribute("aria-busy", "true");
  previewsUnderWay++;
  try {
    await RetroPreview.show(container, blob, message);
  } finally {
    if (--previewsUnderWay === 0) ui.preview.setAttribute("aria-busy", "false");
  }
}

// The selected file as it is, which the settings never change: drawn only
// when the file is selected.
function showBefore() {
  return drawPane(ui.before, selected.file);
}

// The selected file's result, drawn again whenever its results change.
function showAfter() {
  return drawPane(ui.after, selected.result && selected.result.blob, "Convert to see the result here.");
}

function clearAll() {
  engine.restart();
  dropResults();
  entries = [];
  selected = null;
  ui.body.replaceChildren();
  ui.preview.hidden = true;
  progress.reset();
  setStatus("The list is empty.");
}

ui.input.addEventListener("change", () => {
  addFiles(ui.input.files);
  ui.input.value = "";
});
ui.convert.addEventListener("click", convertAll);
ui.zip.addEventListener("click", downloadZip);
ui.clear.addEventListener("click", clearAll);
ui.force.addEventListener("change", dropResults);
for (const radio of document.querySelectorAll('input[name="target"]')) {
  radio.addEventListener("change", dropResults);
}

// Files dropped anywhere on the page are added.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  ui.dropZone.classList.add("dragging");
});
document.addEventListener("dragleave", (event) => {
  if (!event.relatedTarget) ui.dropZone.classList.remove("dragging");
});
document.addEventListener("drop", (event) => {
  event.preventDefault();
  ui.dropZone.classList.remove("dragging");
  addFiles(event.dataTransfer.files);
});

engine.start();
progress.show();
