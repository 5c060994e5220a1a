"use strict";
// The page: the files chosen, their table, the conversion of all of them to
// one format, the downloads, and the preview of one. The worker from
// engine.js does all the reading, detecting and converting.

const formatLabels = { unix: "Unix", dos: "DOS", cpm: "CP/M", binary: "binary" };

// The page's words for the choices of the settings' table that it shows as
// radio buttons: a title and what follows it. A choice that another's
// control covers has none (null); one that the page has no words for shows
// its name alone.
const choiceWords = {
  to: {
    unix: ["Unix", " (Linux, macOS): lines end in LF"],
    dos: ["DOS", " (Windows): lines end in CR LF"],
    cpm: ["CP/M", " (MSX): lines end in CR LF, ^Z marks the end, whole 128-byte records"],
    msx: null, // CP/M's
  },
  tabs: {
    blank: ["Blank", ": one blank, as CP/M's Turbo Pascal 3 reads a tab"],
    keep: ["Keep", ": it stays a tab"],
    expand: ["Expand", ": blanks up to the next tab stop, every "],
    "expand=N": null, // expand's, with the number of columns
  },
};

// The most bytes a result is held in, in one Blob: Chromium makes a larger
// one that it cannot read back, so that its download comes to nothing.
// Larger results are written to a file as they come, where the browser lets
// the page ask for one. The tests lower the limit.
const blobLimit = window.retrotextBlobLimit ?? 500 << 20;
const canSaveInPieces = typeof window.showSaveFilePicker === "function";

const $ = (id) => document.getElementById(id);
const ui = {
  input: $("file-input"),
  dropZone: $("drop-zone"),
  force: $("force"),
  targetChoices: $("target-choices"),
  tabChoices: $("tab-choices"),
  charset: $("charset"),
  tabWidth: null, // made with the tab choices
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
  previewHeading: $("preview-heading"),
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

  // Sends a job, handing over the objects in `transfer`; onBytes(n) hears
  // of its progress.
  run(message, onBytes, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.jobs.set(id, { resolve, reject, onBytes });
      this.worker.postMessage({ ...message, id }, transfer);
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

let entries = []; // {file, row, cells, input, result, url}
let settings = 0; // one more each time a setting changes, or the list is cleared
let tabsChosen = false; // once the user picks the tabs, they no longer follow the target
let selected = null;
let zipUrl = null;

function target() {
  return document.querySelector('input[name="target"]:checked').value;
}

function tabsRadio(mode) {
  return document.querySelector(`input[name="tabs"][value="${mode}"]`);
}

// The columns between tab stops, from 1 to 80 as --tabs=expand=N takes
// them; 8, as there, where the field holds no number.
function tabWidth() {
  const width = Math.trunc(ui.tabWidth.valueAsNumber);
  return Number.isNaN(width) ? 8 : Math.min(Math.max(width, 1), 80);
}

// The choices of a setting of the table, as radio buttons named `name`,
// appended to `container`, or put before `before`; the first one checked.
// `after(choice)` gives what follows a choice's words, if anything.
function addChoices(container, setting, { name = setting.name, before = null, after = () => [] } = {}) {
  const words = choiceWords[setting.name];
  for (const choice of setting.choices.filter((choice) => words[choice] !== null)) {
    const radio = document.createElement("input");
    radio.type = "radio";
    radio.name = name;
    radio.value = choice;
    const [title, rest] = words[choice] ?? [choice, ""];
    const strong = document.createElement("strong");
    strong.textContent = title;
    const text = document.createElement("span");
    text.append(strong, rest, ...after(choice));
    const label = document.createElement("label");
    label.append(radio, text);
    container.insertBefore(label, before);
  }
  container.querySelector("input").checked = true;
}

// The number of columns between tab stops, inside expand's words. A click
// in it stays there: it is a control of its own.
function tabWidthField() {
  const field = document.createElement("input");
  field.type = "number";
  field.id = "tab-width";
  field.min = 1;
  field.max = 80;
  field.value = 8;
  field.setAttribute("aria-label", "Columns between tab stops");
  return field;
}

// The controls of the settings that the page shares with retrotext, made
// from the core's table of them: the targets, the tab modes and the
// character sets, each default chosen.
function addSettingControls(table) {
  const setting = Object.fromEntries(table.map((row) => [row.name, row]));
  addChoices(ui.targetChoices, setting.to, { name: "target" });
  ui.tabWidth = tabWidthField();
  addChoices(ui.tabChoices, setting.tabs, {
    before: ui.tabChoices.querySelector(".note"),
    after: (choice) => (choice === "expand" ? [ui.tabWidth, " columns"] : []),
  });
  for (const name of setting.charset.choices) ui.charset.add(new Option(name, name));
  ui.charset.value = setting.charset.byDefault;
  ui.charset.title = setting.charset.help;
}

// The settings chosen, keyed as the core's table names them.
function chosenSettings() {
  return { to: target(), force: ui.force.checked, tabs: tabs(), charset: ui.charset.value };
}

// What --tabs takes for the tabs shown.
function tabs() {
  const mode = document.querySelector('input[name="tabs"]:checked').value;
  return mode === "expand" ? `expand=${tabWidth()}` : mode;
}

// Until the user picks the tabs, they show the target's own rule, as
// retrotext follows it without --tabs.
function followTarget() {
  if (!tabsChosen) tabsRadio(target() === "cpm" ? "blank" : "keep").checked = true;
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

// A failure of one file's work, in its row and in the status line.
function reportFailure(entry, text) {
  entry.cells.result.textContent = text;
  entry.cells.result.dataset.verdict = "failed";
  setStatus(`${entry.file.name}: ${text}`);
}

function messageOf(error) {
  return String(error?.message ?? error);
}

function updateButtons() {
  const busy = progress.tasks > 0;
  ui.convert.disabled = busy || entries.length === 0;
  ui.clear.disabled = entries.length === 0;
  ui.zip.disabled = busy || !entries.every((entry) => entry.result) || !entries.some((entry) => entry.result.blob);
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
  entry.cells = {
    size: cell(row, "Size", "size"),
    format: cell(row, "Format", "format"),
    details: cell(row, "What it holds", "details"),
    result: cell(row, "Result", "result"),
    actions: cell(row, "Actions", "actions"),
  };
  showColumns(entry, { size: entry.file.size });
  entry.cells.format.textContent = "reading…";
  entry.show = button("Show", `the first and last lines of ${entry.file.name}`, () => {
    select(entry);
    reveal(ui.previewHeading);
  });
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

// The size, format and "what it holds" columns: of the file chosen, and of
// the result after converting.
function showColumns(entry, { size, format, details = "" }) {
  const { cells } = entry;
  cells.size.textContent = sizeText(size);
  cells.size.title = `${size} bytes`;
  cells.size.dataset.bytes = size;
  cells.format.textContent = formatLabels[format] ?? "—";
  if (format) cells.format.dataset.format = format;
  else delete cells.format.dataset.format;
  cells.details.textContent = details;
}

async function survey(entry) {
  const task = progress.begin(entry.file.size, "Reading");
  try {
    const { format, details } = await engine.run({ type: "survey", file: entry.file }, task.advance);
    entry.input = { size: entry.file.size, format, details };
  } catch (error) {
    if (error.message === "stopped") return;
    entry.input = { size: entry.file.size, format: null, details: `Could not be read: ${error.message}` };
    setStatus(`${entry.file.name} could not be read: ${error.message}`);
  } finally {
    task.end();
  }
  if (!entry.result) showColumns(entry, entry.input);
}

const tooLargeText = canSaveInPieces
  ? "Too large to hold in this browser: it is converted as it is saved"
  : `Too large for this browser, which holds results of up to ${sizeText(blobLimit)}: ` +
    "convert it with the retrotext command, or in Chrome or Edge";

function resultText(result) {
  const saved = result.savedAs ? `; saved as ${result.savedAs}` : "";
  switch (result.verdict) {
    case "convert":
      return `Converted from ${formatLabels[result.source]}${result.changes ? `: ${result.changes}` : ""}${saved}`;
    case "unchanged":
      return `Unchanged: already ${formatLabels[result.chosen.to]}${saved}`;
    case "skipBinary":
      return `Skipped: binary (${result.reason})`;
    case "tooLarge":
      return tooLargeText;
    case "fail":
      return `Failed: ${result.failure}`;
    case "skipUtf8":
      return "Skipped: already UTF-8";
    default:
      return "Skipped: its end mark would cut the text";
  }
}

// Forgets the results, which no longer match the settings, and what the
// status line said of them.
function dropResults() {
  settings++;
  for (const entry of entries) {
    if (entry.url) URL.revokeObjectURL(entry.url);
    entry.url = null;
    entry.result = null;
    entry.action?.remove();
    entry.action = null;
    entry.cells.result.textContent = "";
    delete entry.cells.result.dataset.verdict;
    if (entry.input) showColumns(entry, entry.input);
  }
  if (zipUrl) URL.revokeObjectURL(zipUrl);
  zipUrl = null;
  setStatus("");
  updateButtons();
  if (selected) showAfter();
}

// The worker's job of converting a file with the settings chosen.
function conversionJob(file, chosen) {
  return { type: "convert", file, settings: chosen };
}

// One file's conversion, held in a Blob: the result, or a tooLarge one
// where it would pass the limit, even before converting.
async function convertOne(entry, chosen, task) {
  if (entry.file.size > blobLimit) return { verdict: "tooLarge" };
  const answer = await engine.run({ ...conversionJob(entry.file, chosen), limit: blobLimit }, task.advance);
  return answer.type === "tooLarge" ? { verdict: "tooLarge" } : answer;
}

// A file that cannot be converted, skipped or failed, stays as it is: the
// ZIP holds it so, as retrotext leaves it, but it has no download of its
// own.
function leftAsItIs(verdict) {
  return verdict.startsWith("skip") || verdict === "fail";
}

function countedAs(verdict) {
  return verdict === "fail" ? "failed" : leftAsItIs(verdict) ? "skipped" : verdict;
}

function countsText(counts) {
  const parts = [`${counts.convert} converted`, `${counts.unchanged} unchanged`];
  if (counts.skipped) parts.push(`${counts.skipped} skipped`);
  if (counts.tooLarge) {
    parts.push(`${counts.tooLarge} too large for this browser to hold` +
      (canSaveInPieces ? ", to convert as saved" : ` (it holds up to ${sizeText(blobLimit)})`));
  }
  if (counts.failed) parts.push(`${counts.failed} failed`);
  return parts.join(", ");
}

async function convertAll() {
  dropResults();
  const chosen = chosenSettings();
  const these = settings;
  const tasks = entries.map((entry) => [entry, progress.begin(entry.file.size, "Converting")]);
  const counts = { convert: 0, unchanged: 0, skipped: 0, tooLarge: 0, failed: 0 };
  await Promise.all(tasks.map(async ([entry, task]) => {
    try {
      const result = await convertOne(entry, chosen, task);
      if (settings !== these) return;
      entry.result = { ...result, chosen };
      showResult(entry);
      counts[countedAs(result.verdict)]++;
    } catch (error) {
      if (error.message === "stopped" || settings !== these) return;
      reportFailure(entry, `Failed: ${error.message}`);
      counts.failed++;
    } finally {
      task.end();
    }
  }));
  if (settings !== these) return;
  setStatus(`Done converting to ${formatLabels[chosen.to]}: ${countsText(counts)}.`);
  if (selected) showAfter();
}

// Converts a file too large to hold into the file that the user picks, as
// the worker writes it, through a stream handed to the worker.
async function convertAndSave(entry) {
  const { chosen } = entry.result;
  const these = settings;
  let handle;
  try {
    handle = await window.showSaveFilePicker({ suggestedName: entry.file.name });
  } catch (error) {
    if (error.name === "AbortError") setStatus(`${entry.file.name} was not saved.`);
    else reportFailure(entry, `Not saved: ${messageOf(error)}`);
    return;
  }
  const task = progress.begin(entry.file.size, "Converting and saving");
  const stop = new AbortController();
  try {
    const pipe = new TransformStream();
    // The worker aborts the stream, which leaves the file as it was, for a
    // file it skips; that is no failure.
    const written = pipe.readable.pipeTo(await handle.createWritable(), { signal: stop.signal })
      .catch((reason) => { if (reason !== "skipped") throw reason; });
    const [answer] = await Promise.all([
      engine.run({ ...conversionJob(entry.file, chosen), stream: pipe.writable },
        task.advance, [pipe.writable]),
      written,
    ]);
    if (settings !== these) return;
    const saved = !leftAsItIs(answer.verdict);
    entry.result = { ...answer, chosen, savedAs: saved ? handle.name : null };
    showResult(entry);
    setStatus(`${entry.file.name}: ${resultText(entry.result)}.`);
  } catch (error) {
    stop.abort();
    if (error.message !== "stopped" && settings === these) reportFailure(entry, `Not saved: ${messageOf(error)}`);
  } finally {
    task.end();
  }
}

// What a row offers for its result: its download; the conversion into a
// file, for a result too large to hold; nothing for a file left as it was
// chosen or already saved.
function resultAction(entry) {
  const { result } = entry;
  if (result.verdict === "tooLarge") {
    return canSaveInPieces ? button("Convert and save…", entry.file.name, () => convertAndSave(entry)) : null;
  }
  if (leftAsItIs(result.verdict) || !result.blob) return null;
  entry.url = URL.createObjectURL(result.blob);
  const link = document.createElement("a");
  link.className = "button small";
  link.href = entry.url;
  link.download = entry.file.name;
  appendLabel(link, "Download", entry.file.name);
  return link;
}

function showResult(entry) {
  const { result } = entry;
  entry.cells.result.textContent = resultText(result);
  entry.cells.result.dataset.verdict = result.verdict;
  if (result.verdict === "convert") showColumns(entry, result);
  entry.action?.remove();
  entry.action = resultAction(entry);
  if (entry.action) entry.buttons.append(entry.action);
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

// The ZIP holds every result held in memory, the files left as they are
// too; it is held in one Blob as well.
async function downloadZip() {
  const zipped = entries.filter((entry) => entry.result.blob);
  const total = zipped.reduce((sum, entry) => sum + entry.result.blob.size, 0);
  if (total > blobLimit) {
    setStatus(`No ZIP: the files come to ${sizeText(total)}, more than this browser holds at once ` +
      `(${sizeText(blobLimit)}): download them one by one.`);
    return;
  }
  const names = uniqueNames(zipped.map((entry) => entry.file.name));
  const zipEntries = zipped.map((entry, i) => ({
    name: names[i],
    blob: entry.result.blob,
    lastModified: entry.file.lastModified,
  }));
  const { to } = entries[0].result.chosen;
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
    const left = entries.length - zipped.length;
    setStatus(`The ZIP of ${zipped.length} ${zipped.length === 1 ? "file" : "files"} is ready` +
      (left ? `; ${left} too large to hold ${left === 1 ? "is" : "are"} not in it.` : "."));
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

// Brings the element to the top of the screen, and focus to it: on a
// phone the preview starts well below the row whose Show was tapped.
function reveal(element) {
  element.scrollIntoView({ block: "start" });
  element.focus({ preventScroll: true });
}

let previewsUnderWay = 0;

// The preview is busy until every pane being drawn is drawn, whichever ends
// last. A pane that cannot be drawn says so, and so do its row and the
// status line.
async function drawPane(container, blob, message) {
  const entry = selected;
  ui.preview.setAttribute("aria-busy", "true");
  previewsUnderWay++;
  try {
    await RetroPreview.show(container, blob, message);
  } catch (error) {
    reportFailure(entry, `Could not be shown: ${messageOf(error)}`);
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
  const { result } = selected;
  const message = !result ? "Convert to see the result here." : "The result is too large to hold here, so it is not shown.";
  return drawPane(ui.after, result?.blob, message);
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
// The settings' controls answer once they are made.
function listenToSettings() {
  ui.force.addEventListener("change", dropResults);
  ui.charset.addEventListener("change", dropResults);
  for (const radio of document.querySelectorAll('input[name="target"]')) {
    radio.addEventListener("change", () => {
      followTarget();
      dropResults();
    });
  }
  for (const radio of document.querySelectorAll('input[name="tabs"]')) {
    radio.addEventListener("change", () => {
      tabsChosen = true;
      dropResults();
    });
  }
  // A number typed is a choice of expanding; the field shows, once left,
  // the number that the conversion takes.
  ui.tabWidth.addEventListener("input", () => {
    tabsChosen = true;
    tabsRadio("expand").checked = true;
    dropResults();
  });
  ui.tabWidth.addEventListener("change", () => {
    ui.tabWidth.value = tabWidth();
  });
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

// A fault that nothing above caught is shown too, not left to the console.
window.addEventListener("error", (event) => setStatus(`Something went wrong: ${event.message}`));
window.addEventListener("unhandledrejection", (event) => setStatus(`Something went wrong: ${messageOf(event.reason)}`));

engine.start();
progress.show();
engine.run({ type: "settings" }, () => {}).then(({ table }) => {
  addSettingControls(table);
  listenToSettings();
  followTarget();
});
