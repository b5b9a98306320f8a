// The same page in WebKitGTK, the engine the application shows it in: a walk through the main
// steps with a full workbook, and their timings there (written to webkit-performance.json); and
// the preview dialog, whose layout WebKit works out differently from Chromium.
// Needs /usr/bin/python3 with the WebKit2 4.1 bindings and a display (CTest runs it under xvfb-run).

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { promisify } from "node:util";
import { checkPreview, defaultSize, fullWorkbook, minimumSize, outDir, pageFile, previewGeometry } from "./harness.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);

async function inWebKit(scenario, input, screenshot, size = defaultSize, lang = "ko") {
  fs.mkdirSync(outDir, { recursive: true });
  const body = path.join(outDir, `webkit-body-${process.pid}.js`);
  fs.writeFileSync(body, `return await (${scenario})(${JSON.stringify(input)});`);
  try {
    const args = [path.join(here, "webkit-view.py"), `--size=${size.width}x${size.height}`, pageFile(lang), path.join(here, "host-double.js"), body];
    if (screenshot) {
      fs.mkdirSync(path.dirname(screenshot), { recursive: true });
      args.push(screenshot);
    }
    const { stdout } = await promisify(execFile)(process.env.KESTREL_WEBKIT_PYTHON || "/usr/bin/python3", args, {
      maxBuffer: 16 * 1024 * 1024,
    });
    return JSON.parse(stdout);
  } finally {
    fs.rmSync(body, { force: true });
  }
}

// Runs inside the page.
async function walkThrough({ rows, rounds }) {
  const $ = id => document.getElementById(id);
  const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const timings = {};
  // Each step starts once the previous one is on screen, so that its figure is its own: from the
  // event to the next frame. The frame after that is when the compositor has taken the new
  // picture, timed as well ("until shown").
  const shown = {};
  const time = async (name, action) => {
    await frame();
    await frame();
    const start = performance.now();
    await action();
    await frame();
    (timings[name] ||= []).push(performance.now() - start);
    await frame();
    (shown[name] ||= []).push(performance.now() - start);
  };
  const seen = { first: [$("status").textContent, $("count").textContent] };

  for (let round = 0; round < rounds; round++) {
    await time("open and render", async () => {
      // The table has changes from the round before: the page asks, and the answer is to discard them.
      const sent = window.__host.posted.length;
      $("open").click();
      if ($("discard").open) $("discardYes").click();
      for (let n = 0; n < 100 && window.__host.posted.length === sent; n++) await new Promise(resolve => setTimeout(resolve, 0));
      window.__host.reply({ data: { rows, path: "/data/full.xlsx" } });
      await new Promise(resolve => setTimeout(resolve, 0));
    });
    await time("sort by address", () => document.querySelector("[data-sort=index]").click());
    await time("sort by label", () => document.querySelector("[data-sort=label]").click());
    await time("sort by description", () => document.querySelector("[data-sort=desc]").click());
    // The first standardisation of a page also compiles what the later ones reuse.
    await time(round === 0 ? "standardise, the first time" : "standardise, later times", () => $("standard").click());
    seen.dialog = [$("preview").open, proposals.length];
    await time("apply all proposals", () => $("apply").click());
    seen.applied = current.rows.filter(row => /^[xy][bw]?[A-Z]|^[BRD]_/.test(row.label)).length;
    await time("undo the apply", () => $("undo").click());
    await time("clear selection", () => $("none").click());
    await time("select all", () => $("all").click());
    for (const [name, value] of [["find: type one character", "c"], ["find: type a second character", "c7"], ["find: clear", ""]]) {
      await time(name, () => {
        $("find").value = value;
        $("find").dispatchEvent(new Event("input", { bubbles: true }));
      });
    }
    await time("jump to the end of the table", () => {
      const main = document.querySelector("main");
      main.scrollTop = main.scrollHeight;
    });
    await time("jump back to the top", () => {
      document.querySelector("main").scrollTop = 0;
    });
  }
  seen.count = $("count").textContent;
  seen.history = current.history.length;

  // The table has changes: the page asks first, here in WebKit too.
  $("open").click();
  seen.asked = [$("discard").open, document.activeElement.id];
  $("discardYes").click();
  for (let n = 0; n < 100 && !locked; n++) await new Promise(resolve => setTimeout(resolve, 0));
  seen.busy = [$("status").textContent, document.querySelector("main").hasAttribute("inert")];
  window.__host.reply({ cancelled: true });
  await frame();
  seen.afterCancel = [$("status").textContent, document.querySelector("main").hasAttribute("inert")];

  const picker = $("language");
  picker.value = "vi";
  picker.dispatchEvent(new Event("change"));
  seen.vietnamese = $("count").textContent;
  picker.value = "ko";
  picker.dispatchEvent(new Event("change"));

  $("mode").value = "jsn";
  $("mode").dispatchEvent(new Event("change"));
  const transfer = new DataTransfer();
  transfer.items.add(new File(["x"], "LABELS.JSN"));
  document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  seen.dropped = window.__host.posted.at(-1);
  window.__host.reply({ cancelled: true });
  await frame();
  // Back to the full table for the screenshot.
  $("mode").value = "xlsx";
  $("mode").dispatchEvent(new Event("change"));
  document.querySelector("main").scrollTop = 4000 * 29;
  await frame();
  // The rows the last undo highlighted return to their own colours after a moment.
  for (let n = 0; n < 40 && document.querySelector("#rows tr.undone"); n++) await new Promise(resolve => setTimeout(resolve, 100));

  const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  // A list, not an object: the engine's JSON conversion does not keep member order.
  seen.milliseconds = Object.entries(timings).map(([name, list]) => [name, Math.round(median(list)), Math.round(Math.max(...list)), Math.round(median(shown[name]))]);
  seen.rendered = document.querySelectorAll("#rows tr:not([aria-hidden])").length;
  seen.errors = window.__errors;
  seen.engine = navigator.userAgent;
  // Text sorts compare by this locale (the process's LANG); ICU is several times slower at it
  // for the C locale's en-US-u-va-posix than for a desktop's ko-KR or en-US.
  seen.locale = new Intl.Collator().resolvedOptions().locale;
  return seen;
}

test("the page in WebKitGTK with a full workbook", async () => {
  const rows = fullWorkbook();
  const rounds = 5;
  const seen = await inWebKit(walkThrough.toString(), { rows, rounds }, path.join(outDir, "screenshots", "webkit-full-ko.png"));
  assert.deepEqual(seen.errors, []);
  assert.deepEqual(seen.first, ["준비됨", "항목 0"]);
  assert.deepEqual(seen.dialog, [true, rows.length]);
  assert.equal(seen.applied, rows.length);
  assert.equal(seen.count, "항목 11,016");
  assert.equal(seen.history, 2);
  assert.deepEqual(seen.asked, [true, "discardNo"]);
  assert.deepEqual(seen.busy, ["처리 중…", true]);
  assert.deepEqual(seen.afterCancel, ["준비됨 · /data/full.xlsx", false]);
  assert.equal(seen.vietnamese, "Số mục 11.016");
  assert.deepEqual(seen.dropped, { message: { op: "open", ext: "jsn", title: "JSN 열기" }, files: ["LABELS.JSN"] });
  assert.ok(seen.rendered < 200, `${seen.rendered} rows in the document`);

  const report = {
    engine: seen.engine,
    locale: seen.locale,
    rows: rows.length,
    rounds,
    milliseconds: Object.fromEntries(seen.milliseconds.map(([name, median, max, untilShown]) => [name, { median, max, untilShown }])),
  };
  fs.writeFileSync(path.join(outDir, "webkit-performance.json"), JSON.stringify(report, null, 2) + "\n");
  console.log(`WebKitGTK, ${rows.length} rows, locale ${seen.locale}; event to next frame, median and worst of ${rounds} runs, and the median until the frame after:`);
  for (const [name, median, max, untilShown] of seen.milliseconds) {
    console.log(`  ${name.padEnd(32)} ${String(median).padStart(5)} ms  (worst ${max} ms)  until shown ${untilShown} ms`);
  }
});

// Runs inside the page: a check before a save, answered with labels the workbook would not keep,
// then the filter of those rows, in a small window where the status wraps.
async function checkAndFilter() {
  const $ = id => document.getElementById(id);
  const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const seen = {};
  $("mode").value = "jsn";
  $("mode").dispatchEvent(new Event("change"));
  $("open").click();
  const rows = Array.from({ length: 40 }, (_, n) => ({ kind: "InputWord", index: n, label: `wWord${n}`, desc: "", original: `InputWord[${n}]` }));
  rows.unshift({ kind: "InputBit", index: 7, label: "Twice", desc: "", original: "InputBit[7]" }, { kind: "InputBit", index: 7, label: "Again", desc: "", original: "InputBit[7]" });
  window.__host.reply({ data: { rows, path: "/data/Labels.jsn" } });
  await frame();
  seen.twice = [$("status").textContent, $("status").className, document.querySelectorAll("#rows td.twice").length];
  // One of the two unticked: the check may go.
  const boxes = document.querySelectorAll("#rows tr:not([aria-hidden]) input[type=checkbox]");
  boxes[1].click();
  await frame();
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true, cancelable: true }));
  seen.sent = window.__host.posted.at(-1).message.op;
  seen.busy = document.querySelector("main").hasAttribute("inert");
  window.__host.reply({
    data: {
      checked: true, unplaced: 2, unplacedKinds: ["InputWord"],
      notHeld: [{ kind: "InputWord", index: 3, reason: "covered", byKind: "InputWord", byIndex: 2 }, { kind: "InputWord", index: 30, reason: "noRow" }],
    },
  });
  await frame();
  const status = $("status");
  seen.status = [status.textContent, status.className, getComputedStyle(status).color];
  $("notKeptOnly").click();
  await frame();
  seen.filtered = [...document.querySelectorAll("#rows tr:not([aria-hidden])")].map(element => [Number(element.cells[2].textContent), element.cells[2].title]);
  seen.count = $("count").textContent;
  const box = element => element.getBoundingClientRect();
  seen.footerInside = box(document.querySelector("footer")).bottom <= innerHeight + 0.5 && box($("notKeptOnly")).right <= innerWidth + 0.5;
  seen.errors = window.__errors;
  return seen;
}

test("the check, its account and the filter in WebKitGTK", async () => {
  const seen = await inWebKit(checkAndFilter.toString(), {}, path.join(outDir, "screenshots", "webkit-account-ko-550x350.png"), minimumSize);
  assert.deepEqual(seen.errors, []);
  assert.deepEqual(seen.twice, ["준비됨 · 주소가 중복된 행 2개 · /data/Labels.jsn", "warning", 2]);
  assert.equal(seen.sent, "check");
  assert.equal(seen.busy, true);
  assert.deepEqual(seen.status, ["검사 완료 · 라벨 2개가 라벨로 저장되지 않습니다: 템플릿에 행 없음 1개 (입력 워드), 워드의 병합된 행에 포함 1개", "warning", "rgb(138, 83, 0)"]);
  assert.deepEqual(seen.filtered, [[3, "입력 워드 2의 병합된 행에 포함되어 별도의 라벨로 저장되지 않습니다."], [30, "이 템플릿에는 이 라벨의 행이 없어 저장되지 않습니다."]]);
  assert.equal(seen.count, "항목 42개 중 2개");
  assert.equal(seen.footerInside, true);
});

// The same account in every language and both window sizes, for the screenshots: nothing of the
// footer may leave the window.
for (const lang of ["ko", "en", "zh", "vi"]) {
  for (const [sizeName, size] of [["970x650", defaultSize], ["550x350", minimumSize]]) {
    test(`the check's account in WebKitGTK in ${lang} at ${sizeName}`, async () => {
      const shot = path.join(outDir, "screenshots", `webkit-account-check-${lang}-${sizeName}.png`);
      const seen = await inWebKit(checkAndFilter.toString(), {}, shot, size, lang);
      assert.deepEqual(seen.errors, []);
      assert.equal(seen.status[1], "warning");
      assert.equal(seen.footerInside, true);
    });
  }
}

describe("the preview dialog in WebKitGTK", () => {
  // A dialog sized by its content once let WebKit give the list no height at all: title and
  // buttons only.
  const cases = [
    ["two proposals", { count: 2 }],
    ["11,000 proposals", { count: 11000 }],
    ["11,000 proposals scrolled to the end", { count: 11000, toEnd: true }],
  ];
  for (const [sizeName, size] of [["970x650", defaultSize], ["550x350", minimumSize]]) {
    for (const [name, input] of cases) {
      test(`${name} at ${sizeName}: rows of real height inside the dialog`, async () => {
        const shot = path.join(outDir, "screenshots", `webkit-preview-${input.count}${input.toEnd ? "-end" : ""}-${sizeName}.png`);
        const seen = await inWebKit(previewGeometry.toString(), input, shot, size);
        assert.deepEqual(seen.window, size);
        checkPreview(seen, input);
      });
    }
  }
});
