// The page in Debian's Chromium, opened from its folder and from a server:
// it must tell each file's format as `retrotext --check` does, and give,
// file by file and in its ZIP, exactly the bytes that `retrotext --to=...`
// leaves, saying what it changed as `retrotext -v` does, and marking the
// files it leaves as they are.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  fileUrl, launchBrowser, newFolder, openPage, retrotextChecks, retrotextChecksBytes, retrotextConversion,
  retrotextConverts, retrotextFailure, retrotextHelp, retrotextRefuses, serveSite,
} from "./support.mjs";

const samples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../samples");
const block = 1 << 20; // the core's block size

// The UTF-8 of `text`, as madeUp's strings hold bytes: one character each.
function utf8(text) {
  return Buffer.from(text, "utf8").toString("latin1");
}

// Files made up for what the samples lack, each a case of its own.
const madeUp = {
  "crlf.txt": "first\r\nsecond\r\n",
  "bare-lf.txt": "first\nsecond\nno line end at the end",
  "tabs.txt": "\tindented\n\t\tmore\ttabs\r\n",
  "bare-cr.txt": "a\rb\nc\r",
  "end-mark.txt": "text\r\nmore text\r\n\x1ajunk after it\x00\n\x1a\x1a",
  "records.cpm": "one\r\n" + "\x1a".repeat(123),
  "empty.txt": "",
  "program.bin": "\x7fELF\x02\x01\x01\x00\x00\x00\r\n\n\x1a\xff\xfe",
  // Taken for CP/M text by its end mark once, and cut to 5 bytes.
  "picture.png": "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06\x00\x00\x00\x1f\xf3\xffa",
  // A CR LF that the core's blocks part, and lines across the stream's chunks.
  "block-edge.txt": "x".repeat(block - 1) + "\r\n" + "line\n".repeat(30_000),
  // Forced, its verdict comes at its end mark, before the blocks after it,
  // which the words of what changed count all the same.
  "long-tail.cpm": "text\r\n\x1a" + "after\n".repeat(200_000),
  // Blocks that pass as they are after one that the conversion to dos changes.
  "lf-then-crlf.txt": "first\n" + "line\r\n".repeat(400_000),
  "café notes.txt": "naïve\nrésumé\n",
  // UTF-8, with characters from above the first plane: MSX graphics.
  "legacy.txt": utf8("A\u{1FB6C}\u{1FB6D} \u6708\u706B\n"),
  // A line long enough to be cut, where each cut falls inside a character.
  "long-utf8.txt": utf8(`x${"é".repeat(100)}\n`),
  // MSX Japanese text: graphics (01h then 41h, 42h, 5Fh), hiragana, the
  // yen sign at 5Ch.
  "GRAPHICS.MSX": "\x01\x41\x01\x42 \xe1\xe2 \\5\r\n\x01\x5f end\r\n",
  // An MSX file with a byte that stands for no character, on its second line.
  "NOCHAR.MSX": "ok\r\nab\xff\r\n",
  // Bytes that are no UTF-8 beside some that are: a lead byte without its
  // continuation before a whole é, a lead byte past U+10FFFF's, runs.
  "mixed-bytes.txt": "\xc3\xc3\xa9 \xf8\x90\x80\x80 \xff\xff\n",
  // UTF-8 after a byte-order mark, over many groups of 16 bytes.
  "utf8.txt": "\xef\xbb\xbf" + "Gr\xc3\xbc\xc3\x9fe, 12 \xe2\x82\xac \xf0\x9f\x98\x80\n".repeat(50),
  // Names without an extension, as on CP/M and DOS disks, which a download keeps.
  "README": "Read me first.\n",
  "MAKEFILE": "all: x.com\r\n\tasm x\r\n",
  // CP/M text in whole records, whose tabs alone change going to cpm.
  "TABS.MAC": "\tORG\t100H\r\n\tJP\tSTART\r\n" + "\x1a".repeat(106),
  // DOS text whose first tab comes blocks after its start where tabs are
  // expanded: its result starts with the file's own bytes, written once.
  "LATE-TAB.TXT": "line\r\n".repeat(100_000) + "\tend\r\n",
};

let inputs; // the files, by name
let folder;
let removeFolder;

before(() => {
  [folder, removeFolder] = newFolder("inputs");
  inputs = Object.fromEntries(fs.readdirSync(samples).map((name) => [name, path.join(samples, name)]));
  for (const [name, text] of Object.entries(madeUp)) {
    inputs[name] = path.join(folder, name);
    fs.writeFileSync(inputs[name], Buffer.from(text, "latin1"));
  }
});
after(() => removeFolder());

const formatLabels = { unix: "Unix", dos: "DOS", cpm: "CP/M" };

// A row's words, from what `retrotext -v` says of the file: "cpm -> dos:
// 3 LF to CR LF" is "Converted from CP/M: 3 LF to CR LF", "already dos" is
// "Unchanged: already DOS".
function rowWords(said) {
  const already = said.match(/^already (\w+)$/);
  if (already) return `Unchanged: already ${formatLabels[already[1]]}`;
  const [, source, changes] = said.match(/^(\w+) -> \w+: (.*)$/) ?? assert.fail(`retrotext said: ${said}`);
  return `Converted from ${formatLabels[source]}: ${changes}`;
}

// The mark a row gets: skipped where retrotext skips it as binary, else
// unchanged exactly where retrotext leaves its bytes as they are.
function expectedVerdict(file, expected, force) {
  if (!force && retrotextChecks(file).format === "binary") return "skipBinary";
  return expected.equals(fs.readFileSync(file)) ? "unchanged" : "convert";
}

const origins = [
  ["opened from its folder (file://)", async () => fileUrl],
  ["served over http from 127.0.0.1", (t) => serveSite(t)],
];

for (const [origin, pageUrl] of origins) {
  describe(`the page ${origin}`, () => {
    test("tells each file's format and details as retrotext --check does", async (t) => {
      const page = await openPage(t, await launchBrowser(t), await pageUrl(t));
      await page.addFiles(Object.values(inputs));
      const table = await page.table();
      assert.deepEqual(Object.keys(table).sort(), Object.keys(inputs).sort());
      for (const [name, file] of Object.entries(inputs)) {
        const { format, details } = table[name];
        assert.deepEqual({ format, details }, retrotextChecks(file), name);
      }
    });

    test("gives each file, and the ZIP of all, as retrotext --to leaves it, for every target, " +
         "and tells what each result holds", async (t) => {
      const page = await openPage(t, await launchBrowser(t), await pageUrl(t));
      await page.addFiles(Object.values(inputs));
      for (const [target, force] of [["unix", false], ["dos", false], ["cpm", false], ["dos", true]]) {
        await t.test(`to ${target}${force ? ", binary files too" : ""}`, async () => {
          await page.convertTo(target, { force });
          const table = await page.table();
          const zipped = await page.downloadZip(target);
          assert.deepEqual(Object.keys(zipped).sort(), Object.keys(inputs).sort());
          for (const [name, file] of Object.entries(inputs)) {
            const { bytes: expected, said } = retrotextConversion(file, target, { force });
            const verdict = expectedVerdict(file, expected, force);
            assert.equal(table[name].verdict, verdict, `${name}: its mark`);
            const { bytes, format, details, result, actions } = table[name];
            assert.deepEqual({ bytes, format, details }, { bytes: expected.length, ...retrotextChecksBytes(expected) },
              `${name}: its columns`);
            if (verdict !== "skipBinary") assert.equal(result, rowWords(said), `${name}: its words`);
            if (verdict === "skipBinary") {
              assert.ok(result.startsWith(`Skipped: binary (${details})`), name);
              assert.deepEqual(actions, ["Show"], `${name}: no download of a skipped file`);
            } else {
              assert.ok((await page.download(name)).equals(expected), `${name}: its download`);
            }
            assert.ok(zipped[name].equals(expected), `${name}: in the ZIP`);
          }
        });
      }
    });
  });
}

describe("the page with a large file", () => {
  let file;
  before(() => {
    file = path.join(folder, "large.txt");
    const line = "A line of text\twith a tab, as long as many are in a source file\n";
    fs.writeFileSync(file, line.repeat(Math.ceil((64 << 20) / line.length)));
  });

  test("converts 64 MiB while it stays responsive and its progress bar moves", async (t) => {
    const page = await openPage(t, await launchBrowser(t), await serveSite(t));
    await page.addFiles([file]);
    // A timer of the page's own, and the bar, seen every 10 ms.
    await page.page.evaluate(() => {
      const bar = document.getElementById("progress");
      window.seen = { ticks: [], values: new Set() };
      setInterval(() => {
        window.seen.ticks.push(performance.now());
        window.seen.values.add(bar.value / bar.max);
      }, 10);
    });
    await page.page.click('input[name="target"][value="dos"]');
    await page.page.click("#convert");
    const answers = [];
    while (await page.page.$eval("#progress-label", (label) => label.textContent.includes("…"))) {
      const asked = performance.now();
      await page.page.evaluate(() => document.getElementById("progress").value);
      answers.push(performance.now() - asked);
    }
    const { gaps, values } = await page.page.evaluate(() => ({
      gaps: window.seen.ticks.slice(1).map((tick, i) => tick - window.seen.ticks[i]),
      values: [...window.seen.values],
    }));
    assert.ok(Math.max(...gaps) < 1000, `the page's timer stalled for ${Math.max(...gaps)} ms`);
    assert.ok(Math.max(...answers) < 1000, `the page took ${Math.max(...answers)} ms to answer`);
    const between = values.filter((value) => value > 0 && value < 1);
    assert.ok(between.length >= 3, `the bar showed only ${values} on the way`);
    assert.ok((await page.download("large.txt")).equals(retrotextConverts(file, "dos")));
  });

  test("stops its work when the list is cleared, and takes new files after", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.page.$("#file-input").then((input) => input.uploadFile(file));
    await page.page.click("#clear");
    await page.addFiles([inputs["crlf.txt"]]);
    await page.convertTo("unix");
    assert.deepEqual(Object.keys(await page.table()), ["crlf.txt"]);
    assert.ok((await page.download("crlf.txt")).equals(retrotextConverts(inputs["crlf.txt"], "unix")));
    assert.equal(await page.page.$eval("#progress-label", (label) => label.textContent), "Done.");
  });
});

describe("the page's tabs", () => {
  test("give the bytes and the words of retrotext --tabs, for every target", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const names = ["tabs.txt", "MAKEFILE", "TABS.MAC", "LATE-TAB.TXT"];
    await page.addFiles(names.map((name) => inputs[name]));
    for (const tabs of ["blank", "keep", "expand=4"]) {
      for (const target of ["unix", "dos", "cpm"]) {
        await t.test(`${tabs} to ${target}`, async () => {
          await page.convertTo(target, { tabs });
          const table = await page.table();
          const zipped = await page.downloadZip(target);
          for (const name of names) {
            const { bytes, said } = retrotextConversion(inputs[name], target, { tabs });
            assert.ok(zipped[name].equals(bytes), `${name}: its bytes`);
            assert.equal(table[name].result, rowWords(said), `${name}: its words`);
          }
        });
      }
    }
  });

  test("follow the target until chosen", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const click = (selector) => () => page.page.click(selector);
    const to = (target) => click(`input[name="target"][value="${target}"]`);
    const steps = [
      ["at first, to unix", async () => {}, "keep"],
      ["to cpm", to("cpm"), "blank"],
      ["to dos", to("dos"), "keep"],
      ["to cpm again", to("cpm"), "blank"],
      ["kept by choice", click('input[name="tabs"][value="keep"]'), "keep"],
      ["to unix, chosen", to("unix"), "keep"],
      ["to cpm, chosen", to("cpm"), "keep"],
      ["a tab width typed", () => page.typeTabWidth("2"), "expand"],
    ];
    for (const [what, act, shown] of steps) {
      await act();
      assert.equal(await page.tabsShown(), shown, what);
    }
  });

  test("say of a CP/M file whose tabs alone became blanks what they did", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.addFiles([inputs["TABS.MAC"]]);
    await page.convertTo("cpm");
    assert.equal((await page.table())["TABS.MAC"].result, "Converted from CP/M: 4 tabs to blanks");
    assert.ok((await page.download("TABS.MAC")).equals(retrotextConverts(inputs["TABS.MAC"], "cpm")));
  });
});

describe("the page's character sets", () => {
  test("decode a file as retrotext --charset does, and the preview shows its characters", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const name = "GRAPHICS.MSX";
    await page.addFiles([inputs[name]]);
    await page.convertTo("unix", { charset: "msx-jp" });
    const { bytes, said } = retrotextConversion(inputs[name], "unix", { charset: "msx-jp" });
    assert.ok((await page.download(name)).equals(bytes), "its download");
    assert.equal((await page.table())[name].result, rowWords(said), "its words");
    const lines = await page.page.$$eval("#preview-after .line", (shown) =>
      shown.map((line) => line.firstChild.textContent));
    assert.deepEqual(lines, bytes.toString("utf8").split("\n").slice(0, -1));
  });

  test("say where a byte has no character as retrotext does, and leave the file as it is", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const name = "NOCHAR.MSX";
    await page.addFiles([inputs[name]]);
    await page.convertTo("unix", { charset: "msx-jp" });
    const row = (await page.table())[name];
    const said = retrotextFailure(inputs[name], "unix", { charset: "msx-jp" });
    assert.deepEqual({ verdict: row.verdict, result: row.result, actions: row.actions },
      { verdict: "fail", result: `Failed: ${said}`, actions: ["Show"] });
    assert.ok((await page.downloadZip("unix"))[name].equals(fs.readFileSync(inputs[name])), "in the ZIP as it is");
  });

  test("skip a file that is UTF-8 already, as retrotext does", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const name = "legacy.txt";
    await page.addFiles([inputs[name]]);
    await page.convertTo("unix", { charset: "cp437" });
    const row = (await page.table())[name];
    assert.deepEqual({ verdict: row.verdict, result: row.result, actions: row.actions },
      { verdict: "skipUtf8", result: "Skipped: already UTF-8", actions: ["Show"] });
  });
});

describe("the preview of the selected file", () => {
  // The labels of each line, before and after: CR LF into LF, the end mark
  // and what follows it into CP/M's padding, a long line cut in its middle;
  // bytes that are no UTF-8 (Latin-1's ï, é) as bytes.
  const cases = [
    ["café notes.txt", "dos", [["EF", "LF"], ["E9", "E9", "LF"]], [["EF", "CR", "LF"], ["E9", "E9", "CR", "LF"]]],
    ["mixed-bytes.txt", "unix", [["C3", "F8", "90", "80 ×2", "FF ×2", "LF"]],
      [["C3", "F8", "90", "80 ×2", "FF ×2", "LF"]]],
    ["crlf.txt", "unix", [["CR", "LF"], ["CR", "LF"]], [["LF"], ["LF"]]],
    ["end-mark.txt", "cpm", [["CR", "LF"], ["CR", "LF"], ["^Z", "NUL", "LF"], ["^Z ×2"]],
      [["CR", "LF"], ["CR", "LF"], ["^Z ×111"]]],
    ["tabs.txt", "dos", [["TAB", "LF"], ["TAB ×2", "TAB", "CR", "LF"]],
      [["TAB", "CR", "LF"], ["TAB ×2", "TAB", "CR", "LF"]]],
  ];

  test("shows the bytes that change, before and after", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    const labels = (pane) => page.page.$$eval(`#preview-${pane} .line`, (lines) =>
      lines.map((line) => [...line.querySelectorAll(".sym")].map((sym) => sym.textContent)));
    for (const [name, target, before, after] of cases) {
      await t.test(`${name} to ${target}`, async () => {
        await page.page.click("#clear");
        await page.addFiles([inputs[name]]);
        await page.convertTo(target);
        assert.deepEqual(await labels("before"), before);
        assert.deepEqual(await labels("after"), after);
      });
    }
  });

  // Unifont draws on a grid: 8 pixels for a narrow character at 16 pixels
  // (ASCII, the MSX graphics of Symbols for Legacy Computing), 16 for a wide
  // one (kanji), which no fallback font's glyphs match all together.
  test("draws the characters in the page's own Unifont, the planes above the first too", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.addFiles([inputs["legacy.txt"]]);
    const drawn = await page.page.$eval("#preview-before .line", async (line) => {
      await document.fonts.ready;
      const text = line.firstChild;
      const width = (character) => {
        const range = document.createRange();
        const at = text.data.indexOf(character);
        range.setStart(text, at);
        range.setEnd(text, at + character.length);
        return range.getBoundingClientRect().width;
      };
      return {
        loaded: document.fonts.check('16px "Unifont-subset"', "\u{1FB6C}\u6708A"),
        widths: ["A", "\u{1FB6C}", "\u6708"].map(width),
      };
    });
    assert.deepEqual(drawn, { loaded: true, widths: [8, 8, 16] });
    // The font's licence goes with it, named in the footer.
    const licence = await page.page.$eval('footer a[href="LICENSE-unifont.txt"]', (link) => link.href);
    const text = fs.readFileSync(fileURLToPath(licence), "utf8");
    const licenceWords = ["As a special exception, if you create a document which uses this font",
      "GNU GENERAL PUBLIC LICENSE\n                       Version 2"];
    for (const words of licenceWords) assert.ok(text.includes(words), words);
  });

  test("shows the first and last lines of a long file, and no more", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.addFiles([inputs["block-edge.txt"]]);
    await page.convertTo("dos");
    const lines = await page.page.$eval("#preview-after", (pane) =>
      [...pane.children].map((child) => child.textContent));
    assert.deepEqual(lines, [
      `${"x".repeat(108)}…xxxxxxxxxxCRLF`,
      ...Array(4).fill("lineCRLF"),
      "⋯ lines not shown ⋯",
      ...Array(5).fill("lineCRLF"),
    ]);
  });

  test("cuts a long line of UTF-8 between its characters", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.addFiles([inputs["long-utf8.txt"]]);
    const line = await page.page.$eval("#preview-before .line", (element) => element.textContent);
    assert.equal(line, `x${"é".repeat(53)}…${"é".repeat(6)}LF`);
  });
});

describe("the page for a screen reader", () => {
  for (const [screen, viewport] of [
    ["a desktop's", { width: 1280, height: 900 }],
    ["a phone's", { width: 390, height: 844, isMobile: true, hasTouch: true }],
  ]) {
    test(`names every control and keeps the table a table, on ${screen} screen`, async (t) => {
      const page = await openPage(t, await launchBrowser(t), fileUrl, viewport);
      await page.addFiles([inputs["crlf.txt"], inputs["program.bin"]]);
      await page.convertTo("unix");
      const tree = await page.page.accessibility.snapshot({ interestingOnly: false });
      const nodes = [];
      const walk = (node) => { nodes.push(node); node.children?.forEach(walk); };
      walk(tree);
      const controls = nodes.filter((node) => ["button", "link", "radio", "checkbox"].includes(node.role));
      assert.deepEqual(controls.filter((node) => !node.name?.trim()), []);
      assert.ok(controls.some((node) => node.role === "link" && node.name === "Download crlf.txt"));
      const table = nodes.find((node) => node.role === "table");
      assert.ok(table, "no table");
      const roles = new Set();
      const walkTable = (node) => { roles.add(node.role); node.children?.forEach(walkTable); };
      walkTable(table);
      for (const role of ["row", "columnheader", "rowheader", "cell"]) assert.ok(roles.has(role), role);
    });
  }
});

describe("the page with a result too large to hold in one Blob", () => {
  // The page's hooks, run before its scripts: a lower limit, and a file
  // picker that saves into the origin's private file system, counting the
  // pieces written, or none at all.
  function hooks({ limit, picker }) {
    window.retrotextBlobLimit = limit;
    if (!picker) {
      delete window.showSaveFilePicker;
      return;
    }
    window.piecesSaved = 0;
    window.showSaveFilePicker = async ({ suggestedName }) => {
      const folder = await navigator.storage.getDirectory();
      const handle = await folder.getFileHandle(suggestedName, { create: true });
      return {
        name: suggestedName,
        async createWritable() {
          const file = await handle.createWritable();
          return new WritableStream({
            write(piece) {
              window.piecesSaved++;
              return file.write(piece);
            },
            close: () => file.close(),
            abort: (reason) => file.abort(reason),
          });
        },
      };
    };
  }

  async function saved(page, name) {
    const base64 = await page.evaluate(async (n) => {
      const file = await (await (await navigator.storage.getDirectory()).getFileHandle(n)).getFile();
      const url = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(file);
      });
      return url.slice(url.indexOf(",") + 1);
    }, name);
    return Buffer.from(base64, "base64");
  }

  // The file gains a byte going to dos: a limit of its own size stops its
  // result as it is converted; one a byte less refuses it before.
  const name = "lf-then-crlf.txt";
  const cases = [
    ["larger than the limit, is saved in pieces", { picker: true, under: 1 }],
    ["that grows past the limit, is saved in pieces", { picker: true, under: 0 }],
    ["larger than the limit, is refused where the browser cannot save in pieces", { picker: false, under: 1 }],
  ];
  for (const [what, { picker, under }] of cases) {
    test(`a file ${what}`, async (t) => {
      const limit = fs.statSync(inputs[name]).size - under;
      const page = await openPage(t, await launchBrowser(t), await serveSite(t), undefined, hooks, { limit, picker });
      await page.addFiles([inputs[name]]);
      await page.convertTo("dos");
      const status = () => page.page.$eval("#status", (element) => element.textContent);
      const refused = (await page.table())[name];
      assert.equal(refused.verdict, "tooLarge");
      if (!picker) {
        assert.match(refused.result, /^Too large for this browser, which holds results of up to 2\.\d MiB/);
        assert.deepEqual(refused.actions, ["Show"]);
        assert.match(await status(), /1 too large for this browser to hold \(it holds up to 2\.\d MiB\)/);
        return;
      }
      assert.deepEqual(refused.actions, ["Show", "Convert and save…"]);
      await page.page.click("#files td.actions button:nth-of-type(2)");
      await page.page.waitForFunction(() => document.querySelector("td.result").dataset.verdict !== "tooLarge");
      const { bytes: expected, said } = retrotextConversion(inputs[name], "dos");
      const words = `${rowWords(said)}; saved as ${name}`;
      assert.equal(await status(), `${name}: ${words}.`);
      const row = (await page.table())[name];
      assert.deepEqual(
        { verdict: row.verdict, result: row.result, bytes: row.bytes, format: row.format, actions: row.actions },
        { verdict: "convert", result: words, bytes: expected.length, format: "dos", actions: ["Show"] });
      assert.ok((await saved(page.page, name)).equals(expected), "the file saved");
      assert.ok(await page.page.evaluate(() => window.piecesSaved) > 1, "saved in one piece");
    });
  }
});

describe("the page's controls", () => {
  test("changing the target, the force, the tabs or the character set clears the status line and the results",
    async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    await page.addFiles([inputs["crlf.txt"]]);
    const click = (selector) => () => page.page.click(selector);
    for (const [what, change] of [["the target", click('input[name="target"][value="cpm"]')],
                                  ["the force", click("#force")],
                                  ["the tabs", click('input[name="tabs"][value="expand"]')],
                                  ["the character set", () => page.page.select("#charset", "cp437")]]) {
      await t.test(what, async () => {
        await page.convertTo("unix");
        assert.match(await page.page.$eval("#status", (status) => status.textContent), /^Done converting/);
        await change();
        assert.equal(await page.page.$eval("#status", (status) => status.textContent), "");
        assert.equal((await page.table())["crlf.txt"].verdict, undefined);
      });
    }
  });

  test("Show on a phone's screen brings the preview into view, and focus to it", async (t) => {
    const phone = { width: 390, height: 844, isMobile: true, hasTouch: true };
    const page = await openPage(t, await launchBrowser(t), fileUrl, phone);
    await page.addFiles(["crlf.txt", "tabs.txt", "bare-cr.txt", "README"].map((name) => inputs[name]));
    await page.page.tap("#files tbody tr:last-child td.actions button");
    await page.idle();
    const { top, ...seen } = await page.page.evaluate(() => ({
      top: document.getElementById("preview").getBoundingClientRect().top,
      focused: document.activeElement.id,
      name: document.getElementById("preview-name").textContent,
    }));
    assert.deepEqual(seen, { focused: "preview-heading", name: "README" });
    assert.ok(top >= 0 && top < phone.height / 2, `the preview starts ${top} px down`);
  });

  test("the focus ring goes round the file button, not the words beside it", async (t) => {
    const page = await openPage(t, await launchBrowser(t), fileUrl);
    for (let presses = 0; presses < 5; presses++) {
      await page.page.keyboard.press("Tab");
      if (await page.page.evaluate(() => document.activeElement.id === "file-input")) break;
    }
    const outlines = await page.page.evaluate(() => Object.fromEntries(
      ["#drop-zone label", "#drop-zone span", "#drop-zone"].map((selector) =>
        [selector, getComputedStyle(document.querySelector(selector)).outlineStyle])));
    assert.deepEqual(outlines, { "#drop-zone label": "solid", "#drop-zone span": "none", "#drop-zone": "none" });
  });
});

// The page, with a worker of its own started there as the page starts its
// own, whose jobs `ask(job)` in the page sends and answers. Where
// `withoutSimd`, the worker's WebAssembly.validate refuses every module, as
// a browser without WebAssembly SIMD refuses the worker's probe of it.
async function pageWithWorker(t, browser, withoutSimd = false) {
  const page = await openPage(t, browser, fileUrl);
  await page.page.evaluate((withoutSimd) => {
    const refusal = withoutSimd ? "WebAssembly.validate = () => false;\n" : "";
    const source = new Blob([`${refusal}(${retrotextWorker})()`], { type: "text/javascript" });
    const worker = new Worker(URL.createObjectURL(source));
    const answered = new Map();
    worker.onmessage = ({ data }) => data.type !== "progress" && answered.get(data.id)(data);
    let nextId = 0;
    window.ask = (job) => new Promise((resolve) => {
      const id = nextId++;
      answered.set(id, resolve);
      worker.postMessage({ ...job, id });
    });
    // A result's SHA-256, in hex: the result itself is too large to hand back.
    window.digestOf = async (blob) => [...new Uint8Array(await crypto.subtle.digest("SHA-256", await blob.arrayBuffer()))]
      .map((byte) => byte.toString(16).padStart(2, "0")).join("");
  }, withoutSimd);
  return page.page;
}

// The core's settings, as the worker takes them: the table that the page's
// controls come from, and a settings object read as retrotext reads its
// options, with the same words for what it cannot take.
describe("the core's settings", () => {
  // Each job's answer from a worker of the page's own: a convert job's
  // `text` is its file.
  async function answers(t, jobs) {
    const page = await pageWithWorker(t, await launchBrowser(t));
    return page.evaluate(async (jobs) => {
      const results = await Promise.all(jobs.map(({ text, ...job }) =>
        ask({ ...job, ...(text !== undefined && { file: new File([text], "a.txt") }) })));
      return Promise.all(results.map(async ({ blob, ...answer }) =>
        ({ ...answer, ...(blob && { text: await blob.text() }) })));
    }, jobs);
  }

  test("are a table of what retrotext --help lists", async (t) => {
    const [{ table }] = await answers(t, [{ type: "settings" }]);
    assert.deepEqual(table.map((row) => row.name), ["to", "from", "force", "tabs", "charset", "substitute"]);
    const help = retrotextHelp().replace(/\n +/g, " ");
    for (const { name, help: words, choices, byDefault } of table) {
      const seen = [`--${name}`, words, ...choices, ...(byDefault ? [`default: ${byDefault})`] : [])];
      assert.deepEqual(seen.filter((part) => !help.includes(part)), [], name);
    }
    const charset = table.find((row) => row.name === "charset");
    assert.deepEqual({ choices: charset.choices.slice(0, 3), byDefault: charset.byDefault, value: charset.value },
      { choices: ["none", "cp437", "cp850"], byDefault: "none", value: "required" });
  });

  test("go into the conversion as retrotext's options do", async (t) => {
    const text = "a\tb\nc\n";
    const settings = [
      { to: "dos", tabs: "expand=4" },
      { to: "CPM", force: true, charset: "CP437", substitute: true },
      { to: "unix", tabs: "blank", force: false, substitute: "\u00B7", from: "auto" },
    ];
    const [folder, remove] = newFolder("settings");
    t.after(remove);
    const file = path.join(folder, "a.txt");
    fs.writeFileSync(file, text);
    const results = await answers(t, settings.map((chosen) => ({ type: "convert", text, settings: chosen })));
    const expected = [["dos", { tabs: "expand=4" }], ["cpm", { force: true }], ["unix", { tabs: "blank" }]];
    results.forEach((result, at) => {
      assert.equal(result.text, retrotextConverts(file, ...expected[at]).toString("latin1"), JSON.stringify(settings[at]));
    });
  });

  test("that cannot be taken throw, in retrotext's words where it has them", async (t) => {
    const cases = [
      [{ to: "dos", tabs: "sideways" }, retrotextRefuses(["--to=dos", "--tabs=sideways"])],
      [{ to: "dos", charset: "latin1" }, retrotextRefuses(["--to=dos", "--charset=latin1"])],
      [{ to: "dos", substitute: "ab" }, retrotextRefuses(["--to=dos", "--substitute=ab"])],
      [{ to: "amiga" }, retrotextRefuses(["--to=amiga"])],
      [{ to: "dos", colour: "red" }, "unknown setting: colour"],
      [{ to: "dos", force: "yes" }, "invalid value for force"],
      [{ to: "dos", tabs: true }, "invalid value for tabs"],
      [{ tabs: "keep" }, "missing setting: to"],
    ];
    const results = await answers(t, cases.map(([settings]) => ({ type: "convert", text: "a\n", settings })));
    assert.deepEqual(results.map(({ type, message }) => ({ type, message })),
      cases.map(([, message]) => ({ type: "failed", message })));
  });
});

// The worker's two cores, on files large enough to time: the one built
// without WebAssembly SIMD, which a browser without it gets, gives the bytes
// that the one with it and retrotext give. How fast each goes goes to the
// log, since a busy machine's speed proves nothing.
describe("the worker's cores", () => {
  const size = 32 << 20;
  const cases = [
    ["DOS text to unix", "A line of DOS text\twith a tab, as long as many are in a source file\r\n", { to: "unix" }],
    ["CP437 text to UTF-8", "\xc9\xcd\xcd\xbb Men\xfa: caf\x82, na\x8bve, 25\xf8C \xb0\xb1\xb2\xdb \xe1\xe9\xe4\r\n",
      { to: "unix", charset: "cp437" }],
  ];

  const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

  // The portable paths, which only the core without SIMD takes, on the
  // files whose groups and blocks hold each case.
  test("without WebAssembly SIMD, give retrotext's bytes for every file, to every target", async (t) => {
    const page = await pageWithWorker(t, await launchBrowser(t), true);
    const files = Object.entries(inputs).map(([name, file]) => [name, fs.readFileSync(file).toString("latin1")]);
    for (const [target, force] of [["unix", false], ["dos", false], ["cpm", false], ["dos", true]]) {
      const digests = await page.evaluate(async (files, settings) => {
        const digests = {};
        for (const [name, text] of files) {
          const file = new File([Uint8Array.from(text, (character) => character.charCodeAt(0))], name);
          digests[name] = await digestOf((await ask({ type: "convert", file, settings })).blob);
        }
        return digests;
      }, files, { to: target, force });
      for (const [name, file] of Object.entries(inputs)) {
        assert.equal(digests[name], sha256(retrotextConverts(file, target, { force })), `${name} to ${target}`);
      }
    }
  });

  for (const [what, line, settings] of cases) {
    test(`give retrotext's bytes for ${size >> 20} MiB of ${what}, with WebAssembly SIMD and without`, async (t) => {
      const repeat = Math.ceil(size / line.length);
      const [folder, remove] = newFolder("cores");
      t.after(remove);
      const file = path.join(folder, "large.txt");
      fs.writeFileSync(file, Buffer.from(line.repeat(repeat), "latin1"));
      const { to, ...options } = settings;
      const expected = sha256(retrotextConverts(file, to, options));
      const browser = await launchBrowser(t);
      for (const core of ["simd", "scalar"]) {
        const page = await pageWithWorker(t, browser, core === "scalar");
        const run = await page.evaluate(async ({ line, repeat, settings }) => {
          const unit = Uint8Array.from(line, (character) => character.charCodeAt(0));
          const bytes = new Uint8Array(unit.length * repeat);
          for (let at = 0; at < bytes.length; at += unit.length) bytes.set(unit, at);
          const { core } = await ask({ type: "settings" });
          const started = performance.now();
          const { verdict, blob } = await ask({ type: "convert", file: new File([bytes], "large.txt"), settings });
          const seconds = (performance.now() - started) / 1000;
          return { core, verdict, seconds, digest: await digestOf(blob) };
        }, { line, repeat, settings });
        t.diagnostic(`${core} core: ${what}, ${(repeat * line.length / 1e6 / run.seconds).toFixed(0)} MB/s ` +
          `(${run.seconds.toFixed(3)} s)`);
        assert.deepEqual({ core: run.core, verdict: run.verdict, digest: run.digest },
          { core, verdict: "convert", digest: expected }, core);
      }
    });
  }
});
