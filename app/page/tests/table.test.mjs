// Label table editing: sorting, undo, select all and none, the two directions, text as text.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, launch, openPage, openRows, row, statusText, tableIndexes, tableLabels,
} from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const rowsLocator = page => page.locator("#rows tr:not([aria-hidden])");
const labelField = (page, n) => rowsLocator(page).nth(n).locator("input:not([type=checkbox])").first();
const descField = (page, n) => rowsLocator(page).nth(n).locator("input:not([type=checkbox])").nth(1);
const checkbox = (page, n) => rowsLocator(page).nth(n).locator("input[type=checkbox]");
const selectedFlags = page => page.evaluate(() => current.rows.map(r => r.selected));
const historyLength = page => page.evaluate(() => current.history.length);

const mixed = [
  row("OutputWord", 10, "beta", "b"),
  row("InputBit", 2, "Alpha", "a"),
  row("Da", 3, "alpha", "c"),
  row("BVar", 10, "Ärger", "d"),
  row("InputBit", 1, "beta", "e"),
];

describe("sorting", () => {
  test("the address header sorts numerically, ascending then descending; ties keep their order", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await page.click("[data-sort=index]");
    assert.deepEqual(await tableIndexes(page), [1, 2, 3, 10, 10]);
    assert.deepEqual(await page.evaluate(() => current.rows.filter(r => r.index === 10).map(r => r.kind)), ["OutputWord", "BVar"]);
    await page.click("[data-sort=index]");
    assert.deepEqual(await tableIndexes(page), [10, 10, 3, 2, 1]);
    assert.deepEqual(await page.evaluate(() => current.rows.filter(r => r.index === 10).map(r => r.kind)), ["OutputWord", "BVar"]);
    // Another key starts ascending again.
    await page.click("[data-sort=label]");
    assert.deepEqual(await tableLabels(page), ["alpha", "Alpha", "Ärger", "beta", "beta"]);
    await page.close();
  });

  test("numbers sort as numbers, not as text", async () => {
    const page = await openPage(browser);
    await openRows(page, [100, 9, 25, 1000, 0].map(index => row("RVar", index, `R${index}`)));
    await page.click("[data-sort=index]");
    assert.deepEqual(await tableIndexes(page), [0, 9, 25, 100, 1000]);
    await page.close();
  });

  test("the kind column sorts by identifier, not by caption", async () => {
    const page = await openPage(browser);
    const kinds = ["OutputWord", "RVar", "InputBit", "Da", "DVar", "Ad", "OutputBit", "InputWord", "BVar", "OutputByte", "InputByte"];
    await openRows(page, kinds.map((kind, index) => row(kind, index, kind)));
    await page.click("[data-sort=kind]");
    assert.deepEqual(await tableLabels(page), [
      "Ad", "BVar", "Da", "DVar", "InputBit", "InputByte", "InputWord", "OutputBit", "OutputByte", "OutputWord", "RVar",
    ]);
    await page.close();
  });

  test("the description column sorts, and sorting is not an undo step", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await page.click("[data-sort=desc]");
    await page.click("[data-sort=desc]");
    assert.deepEqual(await page.evaluate(() => current.rows.map(r => r.desc)), ["e", "d", "c", "b", "a"]);
    assert.equal(await historyLength(page), 0);
    assert.equal(await page.isDisabled("#undo"), true);
    await page.close();
  });

  test("an open shows the host's order and the remembered direction survives it", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await page.click("[data-sort=label]");
    await openRows(page, mixed, "/data/again.xlsx");
    assert.deepEqual(await tableLabels(page), ["beta", "Alpha", "alpha", "Ärger", "beta"]);
    await page.click("[data-sort=label]");
    assert.deepEqual(await tableLabels(page), ["beta", "beta", "Ärger", "Alpha", "alpha"]);
    await page.close();
  });
});

describe("editing and undo", () => {
  test("typing writes into the row at once and commits one undo step when the field is left", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await labelField(page, 0).fill("gamma");
    assert.equal(await page.evaluate(() => current.rows[0].label), "gamma");
    assert.equal(await historyLength(page), 0);
    // The undo button is still disabled under the pointer: pressing it takes the focus away, which
    // commits the edit and enables it before the click lands. Hence a real click, not a waited one.
    await page.click("#undo", { force: true });
    assert.equal(await page.evaluate(() => current.rows[0].label), "beta");
    assert.equal(await labelField(page, 0).inputValue(), "beta");
    assert.equal(await page.isDisabled("#undo"), true);
    await page.close();
  });

  test("a field left unchanged records nothing; descriptions and checkboxes are undone too", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await labelField(page, 1).fill("Alpha");
    await descField(page, 1).fill("new");
    await checkbox(page, 2).uncheck();
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 2);
    assert.deepEqual(await selectedFlags(page), [true, true, false, true, true]);
    await page.click("#undo");
    assert.deepEqual(await selectedFlags(page), [true, true, true, true, true]);
    await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows[1].desc), "a");
    assert.equal(await page.isDisabled("#undo"), true);
    await page.close();
  });

  test("the history keeps the last 100 steps", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "v0")]);
    await page.evaluate(() => {
      const field = document.querySelector("#rows tr:not([aria-hidden]) input:not([type=checkbox])");
      for (let n = 1; n <= 101; n++) {
        field.value = `v${n}`;
        field.dispatchEvent(new Event("input", { bubbles: true }));
        field.dispatchEvent(new Event("change", { bubbles: true }));
      }
    });
    assert.equal(await historyLength(page), 100);
    for (let n = 0; n < 100; n++) await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows[0].label), "v1");
    assert.equal(await page.isDisabled("#undo"), true);
    await page.close();
  });

  test("Ctrl+Z undoes outside text fields, not inside them, and not while the preview is open", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")]);
    await page.click("#none");
    await page.locator("#all").focus();
    await page.keyboard.press("Control+Shift+Z");
    assert.deepEqual(await selectedFlags(page), [true, true]);
    await page.click("#none");
    // From a checkbox the shortcut is left alone.
    await checkbox(page, 0).focus();
    await page.keyboard.press("Control+z");
    assert.deepEqual(await selectedFlags(page), [false, false]);
    await page.locator("#all").focus();
    await page.keyboard.press("Control+z");
    assert.deepEqual(await selectedFlags(page), [true, true]);
    // Empty history: the shortcut does nothing.
    await page.keyboard.press("Control+z");
    assert.equal(await page.isDisabled("#undo"), true);
    // In a text field Ctrl+Z belongs to the field.
    await labelField(page, 0).fill("Started");
    await labelField(page, 0).press("Control+z");
    assert.equal(await labelField(page, 0).inputValue(), "Start");
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 0);
    await labelField(page, 0).fill("Started");
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 1);
    await page.click("#standard");
    assert.equal(await page.evaluate(() => document.getElementById("preview").open), true);
    await page.keyboard.press("Control+z");
    assert.equal(await historyLength(page), 1);
    await page.close();
  });
});

describe("select all and none", () => {
  test("changes only the rows that differ, as one step, and nothing when none differs", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await page.click("#all");
    assert.equal(await historyLength(page), 0);
    assert.equal(await page.isDisabled("#undo"), true);
    await checkbox(page, 0).uncheck();
    await page.click("#none");
    assert.equal(await historyLength(page), 2);
    assert.equal(await page.evaluate(() => current.history.at(-1).length), 4);
    assert.deepEqual(await selectedFlags(page), [false, false, false, false, false]);
    assert.equal(await rowsLocator(page).locator("input[type=checkbox]:checked").count(), 0);
    await page.click("#undo");
    assert.deepEqual(await selectedFlags(page), [false, true, true, true, true]);
    await page.click("#all");
    assert.deepEqual(await selectedFlags(page), [true, true, true, true, true]);
    await page.close();
  });
});

describe("directions", () => {
  test("each direction keeps its own rows, path, format, history and captions", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed, "/data/book.xlsx");
    await page.selectOption("#format", "64_Word");
    await page.click("#none");
    await page.selectOption("#mode", "jsn");
    assert.deepEqual(await tableLabels(page), []);
    assert.equal(await page.inputValue("#format"), "20_Word");
    assert.equal(await page.textContent("#open"), "JSN 열기");
    assert.equal(await page.textContent("#save"), "Excel 저장");
    assert.equal(await page.isDisabled("#undo"), true);
    assert.equal(await page.isDisabled("#save"), true);
    assert.equal(await statusText(page), "준비됨");
    await page.selectOption("#format", "20_Byte");
    await openRows(page, [row("BVar", 1, "Count")], "/data/Labels.jsn");
    await page.selectOption("#mode", "xlsx");
    assert.deepEqual(await tableLabels(page), ["beta", "Alpha", "alpha", "Ärger", "beta"]);
    assert.equal(await page.inputValue("#format"), "64_Word");
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    assert.equal(await page.isDisabled("#undo"), false);
    await page.selectOption("#mode", "jsn");
    assert.equal(await page.inputValue("#format"), "20_Byte");
    assert.deepEqual(await tableLabels(page), ["Count"]);
    await page.close();
  });

  test("a format change is neither an undo step nor a render", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    await page.click("#open");
    await answer(page, { error: "Unsupported format" });
    await page.selectOption("#format", "64_Byte");
    assert.equal(await statusText(page), "오류 · 지원하지 않는 형식입니다.");
    assert.equal(await historyLength(page), 0);
    assert.equal(await page.evaluate(() => current.format), "64_Byte");
    await page.close();
  });
});

describe("text from files", () => {
  test("labels, descriptions, kinds and paths show as characters, never as markup", async () => {
    const page = await openPage(browser);
    const hostile = "<img src=x onerror=alert(1)>";
    await openRows(page, [row(hostile, 1, hostile, "<b>bold</b>", hostile)], `/tmp/${hostile}.xlsx`);
    assert.equal(await page.locator("#rows img, #rows b, #status img").count(), 0);
    const cells = await page.$eval("#rows tr:not([aria-hidden])", r => [
      r.cells[1].textContent, r.cells[3].firstChild.value, r.cells[4].firstChild.value,
      r.cells[0].firstChild.getAttribute("aria-label"),
    ]);
    assert.deepEqual(cells, [hostile, hostile, "<b>bold</b>", hostile]);
    assert.equal(await statusText(page), `준비됨 · /tmp/${hostile}.xlsx`);
    await page.click("#standard");
    assert.equal(await page.locator("#changes img").count(), 0);
    assert.equal(await page.locator("#changes tr:not([aria-hidden]) td").nth(1).textContent(), hostile);
    await page.close();
  });
});
