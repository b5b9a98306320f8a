// Times the page with a fully filled workbook (about 11,000 rows): open and render, sort,
// standardise and the other whole-table steps. The figures are printed and written to
// performance.json in the output folder; they are measurements, not pass conditions.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fullWorkbook, launch, openPage, outDir } from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const rounds = 5;

test("whole-table steps with a full workbook", async () => {
  const page = await openPage(browser);
  const rows = fullWorkbook();
  // Each step runs inside the page and is timed until the next frame after it has been laid out.
  const figures = await page.evaluate(async ({ rows, rounds }) => {
    const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
    // Each step starts once the previous one is on screen, so that its figure is its own.
    const time = async action => {
      await frame();
      await frame();
      const start = performance.now();
      await action();
      await frame();
      return performance.now() - start;
    };
    const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const steps = {
      "open and render": async () => {
        // The table has changes from the round before: the page asks, and the answer is to discard them.
        const sent = window.__host.posted.length;
        document.getElementById("open").click();
        if (document.getElementById("discard").open) document.getElementById("discardYes").click();
        for (let n = 0; n < 100 && window.__host.posted.length === sent; n++) await new Promise(resolve => setTimeout(resolve, 0));
        window.__host.reply({ data: { rows, path: "/data/full.xlsx" } });
        await new Promise(resolve => setTimeout(resolve, 0));
      },
      "sort by address": () => document.querySelector("[data-sort=index]").click(),
      "sort by kind": () => document.querySelector("[data-sort=kind]").click(),
      "sort by label": () => document.querySelector("[data-sort=label]").click(),
      "sort by description": () => document.querySelector("[data-sort=desc]").click(),
      "standardise (proposals shown)": () => document.getElementById("standard").click(),
      "apply all proposals": () => document.getElementById("apply").click(),
      "undo the apply": () => document.getElementById("undo").click(),
      "clear selection": () => document.getElementById("none").click(),
      "select all": () => document.getElementById("all").click(),
      // A save whose reply names a fifth of the rows as not kept: they are marked, and filtered.
      "save, answered with 2,048 labels not kept": async () => {
        const sent = window.__host.posted.length;
        document.getElementById("save").click();
        for (let n = 0; n < 100 && window.__host.posted.length === sent; n++) await new Promise(resolve => setTimeout(resolve, 0));
        const notHeld = Array.from({ length: 2048 }, (_, index) => ({ kind: "InputBit", index, reason: "noRow" }));
        window.__host.reply({ data: { path: "/data/Labels.jsn", unplaced: notHeld.length, unplacedKinds: ["InputBit"], notHeld } });
        await new Promise(resolve => setTimeout(resolve, 0));
      },
      "filter: only the rows not kept": () => document.getElementById("notKeptOnly").click(),
      "filter: every row again": () => document.getElementById("notKeptOnly").click(),
      "jump to the end of the table": () => {
        const main = document.querySelector("main");
        main.scrollTop = main.scrollHeight;
      },
      "jump back to the top": () => {
        document.querySelector("main").scrollTop = 0;
      },
      // Typing into the find field: the first character matches most rows, the second few.
      "find: type one character": () => {
        const find = document.getElementById("find");
        find.value = "c";
        find.dispatchEvent(new Event("input", { bubbles: true }));
      },
      "find: type a second character": () => {
        const find = document.getElementById("find");
        find.value = "c7";
        find.dispatchEvent(new Event("input", { bubbles: true }));
      },
      "find: clear (Escape)": () => {
        document.getElementById("find").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      },
      "change the language": () => {
        const picker = document.getElementById("language");
        picker.value = picker.value === "en" ? "ko" : "en";
        picker.dispatchEvent(new Event("change"));
      },
    };
    // Every round runs the steps in order, starting again from a freshly opened file.
    // The first standardisation of a page also compiles what the later ones reuse: timed apart.
    const first = "standardise, the first time";
    const named = (name, round) => (name === "standardise (proposals shown)" ? (round === 0 ? first : "standardise, later times") : name);
    const times = Object.fromEntries(Object.keys(steps).flatMap(name => [...new Set([named(name, 0), named(name, 1)])]).map(name => [name, []]));
    for (let n = 0; n < rounds; n++) {
      for (const [name, step] of Object.entries(steps)) times[named(name, n)].push(await time(step));
    }
    const result = {};
    for (const [name, list] of Object.entries(times)) {
      result[name] = { median: Math.round(median(list)), max: Math.round(Math.max(...list)) };
    }
    result.rows = current.rows.length;
    result.renderedRows = document.querySelectorAll("#rows tr:not([aria-hidden])").length;
    return result;
  }, { rows, rounds });

  assert.equal(figures.rows, rows.length);
  const report = { rows: rows.length, rounds, milliseconds: { ...figures } };
  delete report.milliseconds.rows;
  delete report.milliseconds.renderedRows;
  report.renderedRows = figures.renderedRows;
  fs.mkdirSync(outDir, { recursive: true });
  fs.writeFileSync(path.join(outDir, "performance.json"), JSON.stringify(report, null, 2) + "\n");
  console.log(`${rows.length} rows, ${figures.renderedRows} of them in the document; median and worst of ${rounds} runs:`);
  for (const [name, { median, max }] of Object.entries(report.milliseconds)) {
    console.log(`  ${name.padEnd(32)} ${String(median).padStart(5)} ms  (worst ${max} ms)`);
  }
  assert.deepEqual(page.problems, []);
});
