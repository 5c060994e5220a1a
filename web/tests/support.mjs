// What the page's tests share: the built site and retrotext, Debian's
// Chromium started for a closed network, the site served on loopback, and a
// page driven as a person would, its downloads caught in a folder.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = path.join(root, "build-web/site");
const retrotextProgram = path.join(root, "build/bin/retrotext");
// The browser: CHROMIUM where set, else chromium on PATH, else Debian's.
const chromium = process.env.CHROMIUM ||
  (process.env.PATH || "").split(path.delimiter).map((dir) => path.join(dir, "chromium"))
    .find((file) => fs.existsSync(file)) || "/usr/bin/chromium";

for (const [what, file] of [["the site (cmake --preset web)", path.join(site, "index.html")],
                            ["retrotext (cmake --preset default)", retrotextProgram]]) {
  if (!fs.existsSync(file)) throw new Error(`build ${what} first: ${file} is missing`);
}

// A new folder, and a cleanup that removes it (after whatever used it).
export function newFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `retrotext-web-${name}-`));
  return [folder, () => fs.rmSync(folder, { recursive: true, force: true })];
}

// Runs retrotext, which is to succeed, or to fail where `fails`.
function run(args, { fails = false } = {}) {
  const result = spawnSync(retrotextProgram, args, { encoding: "buffer" });
  if ((result.status !== 0) !== fails) {
    throw new Error(`retrotext ${args.join(" ")}: status ${result.status}: ${result.stderr}`);
  }
  return result;
}

// What `retrotext -v --to=TARGET [--force] [--tabs=TABS] [--charset=NAME]`
// does to the file, converted in place in a copy: {bytes, said}, the bytes
// it leaves and what it says of the file after "retrotext: NAME: ".
function convertCopy(file, target, { force = false, tabs, charset } = {}, fails = false) {
  const [folder, remove] = newFolder("expected");
  try {
    const copy = path.join(folder, path.basename(file));
    fs.copyFileSync(file, copy);
    const options = [`--to=${target}`, ...(force ? ["--force"] : []), ...(tabs ? [`--tabs=${tabs}`] : []),
      ...(charset ? [`--charset=${charset}`] : [])];
    const said = run(["-v", ...options, "--", copy], { fails }).stderr.toString("utf8").trimEnd();
    return { bytes: fs.readFileSync(copy), said: said.slice(`retrotext: ${copy}: `.length) };
  } finally {
    remove();
  }
}

// The conversion of the file as retrotext makes it: {bytes, said}.
export function retrotextConversion(file, target, options) {
  return convertCopy(file, target, options);
}

// What retrotext says of the file that it fails to convert, after
// "retrotext: NAME: ".
export function retrotextFailure(file, target, options) {
  return convertCopy(file, target, options, true).said;
}

// What `retrotext --help` prints.
export function retrotextHelp() {
  return run(["--help"]).stdout.toString("utf8");
}

// What retrotext says of a command line that it refuses (status 2), after
// "retrotext: ".
export function retrotextRefuses(args) {
  const result = spawnSync(retrotextProgram, args, { encoding: "utf8" });
  if (result.status !== 2) throw new Error(`retrotext ${args.join(" ")}: status ${result.status}`);
  return result.stderr.split("\n")[0].slice("retrotext: ".length);
}

// The file as `retrotext --to=TARGET` leaves it.
export function retrotextConverts(file, target, options) {
  return retrotextConversion(file, target, options).bytes;
}

// What `retrotext --check FILE` prints: {format, details}.
export function retrotextChecks(file) {
  const line = run(["--check", "--", file]).stdout.toString("utf8").trimEnd();
  const match = line.slice(file.length).match(/^: (?:(unix|dos|cpm), (.*)|(binary) \((.*)\))$/);
  if (!match) throw new Error(`unexpected check line: ${line}`);
  return { format: match[1] ?? match[3], details: match[2] ?? match[4] };
}

// What `retrotext --check` says of a file holding `bytes`.
export function retrotextChecksBytes(bytes) {
  const [folder, remove] = newFolder("check");
  try {
    const file = path.join(folder, "result");
    fs.writeFileSync(file, bytes);
    return retrotextChecks(file);
  } finally {
    remove();
  }
}

export async function launchBrowser(t) {
  const [profile, removeProfile] = newFolder("profile");
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: [
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--user-data-dir=${profile}`,
    ],
  });
  t.after(async () => {
    await browser.close();
    removeProfile();
  });
  return browser;
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// The site from a static server on loopback, as any would serve it.
export async function serveSite(t) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.replace(/\/$/, "/index.html");
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  return `http://127.0.0.1:${server.address().port}/`;
}

export const fileUrl = pathToFileURL(path.join(site, "index.html")).href;

// The page in a browser context of its own, whose downloads land in a
// folder; the page's errors fail the test. `init`, where given, runs in the
// page before its own scripts, with `arg`.
export async function openPage(t, browser, url, viewport = { width: 1280, height: 900 }, init, arg) {
  const [downloads, removeDownloads] = newFolder("downloads");
  const context = await browser.createBrowserContext({
    downloadBehavior: { policy: "allow", downloadPath: downloads },
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  t.after(async () => {
    if (browser.connected) await context.close();
    removeDownloads();
    if (errors.length) throw new Error(`the page reported: ${errors.join("; ")}`);
  });
  await page.setViewport(viewport);
  if (init) await page.evaluateOnNewDocument(init, arg);
  await page.goto(url);
  // The settings' controls come once the worker's core gives their table.
  await page.waitForSelector('input[name="target"]');
  return new PageDriver(page, downloads);
}

export class PageDriver {
  constructor(page, downloads) {
    this.page = page;
    this.downloads = downloads;
  }

  async addFiles(files) {
    const input = await this.page.$("#file-input");
    const before = await this.page.$$eval("#files tbody tr", (rows) => rows.length);
    await input.uploadFile(...files);
    await this.page.waitForFunction((n) => document.querySelectorAll("#files tbody tr").length === n,
      {}, before + files.length);
    await this.idle();
  }

  // Waits until no work is under way; generous, for a slow machine.
  async idle(timeout = 120_000) {
    try {
      await this.page.waitForFunction(
        () => !document.querySelector("#progress-label").textContent.includes("…") &&
          document.querySelector("#preview").getAttribute("aria-busy") !== "true",
        { timeout, polling: 50 },
      );
    } catch (error) {
      const shown = await this.page.$eval("main", (main) => main.innerText);
      throw new Error(`${error.message}; the page shows:\n${shown}`);
    }
  }

  // {name: {bytes, format, details, verdict, result, actions}} from the
  // table; actions: the visible words of the row's controls.
  async table() {
    return this.page.$$eval("#files tbody tr", (rows) => Object.fromEntries(rows.map((row) => [
      row.querySelector("th").textContent,
      {
        bytes: Number(row.querySelector("td.size").dataset.bytes),
        format: row.querySelector("td.format").dataset.format,
        details: row.querySelector("td.details").textContent,
        verdict: row.querySelector("td.result").dataset.verdict,
        result: row.querySelector("td.result").textContent,
        actions: [...row.querySelectorAll("td.actions :is(a, button)")]
          .map((control) => control.firstChild.textContent),
      },
    ])));
  }

  // TABS as --tabs takes it, CHARSET as --charset does, where given; else
  // the page's own choice.
  async convertTo(target, { force = false, tabs, charset } = {}) {
    await this.page.click(`input[name="target"][value="${target}"]`);
    if (tabs) await this.chooseTabs(tabs);
    if (charset) await this.page.select("#charset", charset);
    const forced = await this.page.$eval("#force", (box) => box.checked);
    if (forced !== force) await this.page.click("#force");
    await this.page.click("#convert");
    await this.idle();
  }

  // The tabs as --tabs names them: "keep", "expand=4" (the number typed).
  async chooseTabs(tabs) {
    const [mode, width] = tabs.split("=");
    await this.page.click(`input[name="tabs"][value="${mode}"]`);
    if (width) await this.typeTabWidth(width);
  }

  // Types over the number of columns between tab stops, and leaves the field.
  async typeTabWidth(width) {
    await this.page.click("#tab-width", { count: 3 });
    await this.page.keyboard.type(width);
    await this.page.keyboard.press("Tab");
  }

  // The tab mode shown: the value of the radio checked.
  tabsShown() {
    return this.page.$eval('input[name="tabs"]:checked', (radio) => radio.value);
  }

  // Waits for the download of `name` to end; returns its bytes, and takes
  // it out of the folder. A download under another name fails at once.
  async downloaded(name, timeout = 120_000) {
    const file = path.join(this.downloads, name);
    const until = Date.now() + timeout;
    for (;;) {
      const names = fs.readdirSync(this.downloads);
      const ended = names.filter((n) => !n.endsWith(".crdownload"));
      if (ended.some((n) => n !== name)) throw new Error(`downloaded as ${ended}, not as ${name}`);
      if (ended.length && names.length === 1) break;
      if (Date.now() > until) throw new Error(`no download of ${name}: ${names}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const bytes = fs.readFileSync(file);
    fs.rmSync(file);
    return bytes;
  }

  // The file that the row's Download link gives.
  async download(name) {
    const rows = await this.page.$$("#files tbody tr");
    for (const row of rows) {
      if (await row.$eval("th", (th, n) => th.textContent === n, name)) {
        const link = await row.$("a[download]");
        await link.click();
        return this.downloaded(name);
      }
    }
    throw new Error(`no row for ${name}`);
  }

  // The ZIP of all files, unpacked by unzip: {name: bytes}.
  async downloadZip(target) {
    await this.page.click("#download-zip");
    const zipName = `retrotext-${target}.zip`;
    const zip = await this.downloaded(zipName);
    const [folder, remove] = newFolder("unzip");
    try {
      const archive = path.join(folder, zipName);
      fs.writeFileSync(archive, zip);
      const out = path.join(folder, "files");
      // unzip writes the names as UTF-8, which they are in the ZIP, only in a UTF-8 locale.
      const unzip = spawnSync("unzip", ["-q", archive, "-d", out],
        { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });
      if (unzip.status !== 0) throw new Error(`unzip: ${unzip.stderr}${unzip.stdout}`);
      return Object.fromEntries(fs.readdirSync(out).map((name) => [name, fs.readFileSync(path.join(out, name))]));
    } finally {
      remove();
    }
  }
}
