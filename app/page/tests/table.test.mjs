// Label table editing: sorting, undo, select all and none, the two directions, text as text.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, editFirstLabel, fullTemplate, lastPosted, launch, minimumSize, openPage, openRows, posted, row, statusText, tableIndexes, tableLabels,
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

  test("text columns sort as a collator of the page's default locale orders them, ties in place", async () => {
    const page = await openPage(browser);
    const names = ["đèn", "Den", "den", "Đèn", "램프", "ramp", "Ramp", "_x", "x_", "10b", "9b", "Äpfel", "apfel", "Zeta", "zeta", "", " lead", "흡착", "吸着", "den"];
    await openRows(page, [...fullTemplate().slice(0, 3000), ...names.map((name, n) => row("Ad", 20000 + n, name, names.at(-1 - n)))]);
    for (const key of ["label", "desc"]) {
      // The reference: a stable sort by the collator of the order before the click.
      await page.evaluate(key => {
        const collator = new Intl.Collator();
        window.__expected = current.rows.map((row, at) => [row, at])
          .sort((a, b) => collator.compare(String(a[0][key]), String(b[0][key])) || a[1] - b[1]).map(([row]) => row);
      }, key);
      await page.click(`[data-sort=${key}]`);
      assert.equal(await page.evaluate(() => current.rows.every((row, at) => row === window.__expected[at])), true, key);
    }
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
    await editFirstLabel(page, 101);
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

describe("a steady table", () => {
  // Where each column starts and how wide it is, read from the header cells and from the rows.
  const columnsSeen = page => page.evaluate(() => {
    const header = [...document.querySelectorAll("main thead th")].map(th => {
      const box = th.getBoundingClientRect();
      return [Math.round(box.left), Math.round(box.width)];
    });
    const rows = [...document.querySelectorAll("#rows tr:not([aria-hidden])")].slice(0, 3).map(tr =>
      [...tr.cells].map(cell => Math.round(cell.getBoundingClientRect().left)));
    return { header, rows };
  });
  const scrollTo = (page, top) => page.evaluate(async top => {
    document.querySelector("main").scrollTop = top;
    await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  }, top);

  for (const size of [undefined, minimumSize]) {
    test(`columns keep their places across sorts and scrolling${size ? " at the minimum size" : ""}; the label column is the widest`, async () => {
      const page = await openPage(browser, size ? { size } : {});
      await openRows(page, fullTemplate());
      const first = await columnsSeen(page);
      const widths = first.header.map(([, width]) => width);
      assert.equal(Math.max(...widths), widths[3], `widths ${widths}`);
      for (const row of first.rows) assert.deepEqual(row, first.header.map(([left]) => left));
      const steps = [
        () => page.click("[data-sort=label]"),
        () => page.click("[data-sort=desc]"),
        () => scrollTo(page, 150000),
        () => page.click("[data-sort=kind]"),
        () => scrollTo(page, 4321),
        () => page.click("[data-sort=index]"),
      ];
      for (const [at, step] of steps.entries()) {
        await step();
        assert.deepEqual(await columnsSeen(page), { ...first, rows: (await columnsSeen(page)).rows }, `step ${at}`);
        for (const row of (await columnsSeen(page)).rows) assert.deepEqual(row, first.header.map(([left]) => left), `step ${at}`);
      }
      // Nothing sticks out of the window sideways.
      assert.equal(await page.evaluate(() => document.querySelector("main").scrollWidth - document.querySelector("main").clientWidth), 0);
      await page.close();
    });
  }

  test("the sorted column shows its direction; the whole header cell sorts; an open drops the arrow", async () => {
    const page = await openPage(browser);
    await openRows(page, mixed);
    const sortState = () => page.$$eval("main thead th", cells => cells.map(th => [th.getAttribute("aria-sort"), getComputedStyle(th.querySelector("button") || th, "::after").content]));
    assert.deepEqual(await sortState(), Array(5).fill([null, "none"]));
    // A click on the cell's padding, beside the caption, sorts as the caption does.
    const cell = await page.locator("th:has([data-sort=index])").boundingBox();
    await page.mouse.click(cell.x + 3, cell.y + cell.height - 2);
    assert.deepEqual(await tableIndexes(page), [1, 2, 3, 10, 10]);
    assert.deepEqual((await sortState())[2], ["ascending", '"▲"']);
    await page.click("[data-sort=index]");
    assert.deepEqual((await sortState())[2], ["descending", '"▼"']);
    await page.click("[data-sort=label]");
    const state = await sortState();
    assert.deepEqual([state[2][0], state[3][0]], [null, "ascending"]);
    await openRows(page, mixed, "/data/again.xlsx");
    assert.deepEqual((await sortState()).map(([sort]) => sort), Array(5).fill(null));
    await page.close();
  });

  test("a text cut off by its cell shows in full as a tooltip; a text that fits has none", async () => {
    const page = await openPage(browser, { size: minimumSize });
    const longDesc = "안전 도어 닫힘 확인 센서, 셀 4의 뒤쪽 출입문 (작업자 측) " + "x".repeat(40);
    await openRows(page, [row("Ad", 0, "a", longDesc), row("Ad", 1, "b", "short")]);
    await page.selectOption("#language", "vi");
    const tips = [];
    for (const [n, cell] of [[0, 4], [1, 4], [0, 1]]) {
      const target = rowsLocator(page).nth(n).locator("td").nth(cell);
      const field = target.locator("input");
      const hovered = (await field.count()) ? field : target;
      await hovered.hover();
      tips.push(await hovered.getAttribute("title"));
    }
    // The kind "Đầu vào tương tự" fits its column.
    assert.deepEqual(tips, [longDesc, "", ""]);
    await page.close();
  });
});

describe("undo shows what it undid", () => {
  test("an undone row out of view is scrolled to and highlighted; one in view is only highlighted", async () => {
    const page = await openPage(browser);
    const rows = fullTemplate();
    await openRows(page, rows);
    await labelField(page, 2).fill("Changed");
    await page.locator("#find").focus();
    await page.evaluate(async () => {
      document.querySelector("main").scrollTop = 200000;
      await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
    const seen = () => page.evaluate(() => {
      const main = document.querySelector("main").getBoundingClientRect();
      const head = document.querySelector("main thead").getBoundingClientRect();
      return [...document.querySelectorAll("#rows tr.undone")].map(tr => {
        const box = tr.getBoundingClientRect();
        return { label: tr.cells[3].firstChild.value, inView: box.top >= head.bottom - 0.5 && box.bottom <= main.bottom + 0.5 };
      });
    });
    await page.click("#undo");
    assert.deepEqual(await seen(), [{ label: rows[2].label, inView: true }]);
    // The highlight is brief.
    await page.waitForFunction(() => !document.querySelector("#rows tr.undone"), null, { timeout: 3000 });
    const top = await page.evaluate(() => document.querySelector("main").scrollTop);
    await checkbox(page, 4).uncheck();
    await page.click("#undo");
    assert.deepEqual(await seen(), [{ label: rows[4].label, inView: true }]);
    assert.equal(await page.evaluate(() => document.querySelector("main").scrollTop), top);
    await page.close();
  });
});

describe("keyboard shortcuts", () => {
  test("Ctrl+O opens and Ctrl+S saves, as the buttons do, but not while a request runs or the button is off", async () => {
    const page = await openPage(browser);
    // Nothing to save yet: the save button is disabled.
    await page.keyboard.press("Control+s");
    assert.equal((await posted(page)).length, 0);
    await page.keyboard.press("Control+o");
    assert.deepEqual((await lastPosted(page)).message, { op: "open", ext: "xlsm", title: "Excel 열기" });
    // A second open while the first runs sends nothing.
    await page.keyboard.press("Control+o");
    await page.keyboard.press("Control+s");
    assert.equal((await posted(page)).length, 1);
    await answer(page, { data: { rows: mixed, path: "/data/book.xlsx" } });
    // From inside a field being edited: the edit is committed first and saved as typed.
    await labelField(page, 0).fill("Edited");
    await page.keyboard.press("Control+s");
    const save = (await lastPosted(page)).message;
    assert.equal(save.op, "save");
    assert.equal(save.rows[0].label, "Edited");
    assert.equal(await historyLength(page), 1);
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    assert.equal(await statusText(page), "저장 완료 · /data/Labels.jsn");
    // While the preview is open the page behind it is off limits.
    await page.click("#standard");
    await page.keyboard.press("Control+o");
    assert.equal((await posted(page)).length, 2);
    await page.close();
  });
});

describe("the usual keys", () => {
  const title = page => page.evaluate(() => document.title);

  test("Ctrl+Z in a text field undoes its own typing, a run of keys at a time, down to where it started", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")], "/data/book.xlsx");
    const field = labelField(page, 0);
    await field.click();
    await page.keyboard.press("End");
    await page.keyboard.type("ed");
    await page.keyboard.press("Backspace");
    assert.equal(await field.inputValue(), "Starte");
    await page.keyboard.press("Control+z");
    assert.equal(await field.inputValue(), "Started", "the deletion");
    await page.keyboard.press("Control+z");
    assert.equal(await field.inputValue(), "Start", "the typed run");
    assert.equal(await page.evaluate(() => current.rows[0].label), "Start");
    assert.equal(await title(page), "book.xlsx — Kestrel Label Generator V2.0 | Quorren", "nothing left unsaved");
    // Nothing more to undo in the field: the table's own history is not touched from inside it.
    await page.keyboard.press("Control+z");
    assert.equal(await field.inputValue(), "Start");
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 0);
    // Moving the caret ends a run.
    await descField(page, 1).click();
    await page.keyboard.type("lamp");
    await page.keyboard.press("Home");
    await page.keyboard.type("red ");
    assert.equal(await descField(page, 1).inputValue(), "red lamp");
    await page.keyboard.press("Control+z");
    assert.equal(await descField(page, 1).inputValue(), "lamp");
    await page.keyboard.press("Control+z");
    assert.equal(await descField(page, 1).inputValue(), "");
    // The find field: undoing the search shows every row again.
    await page.locator("#find").click();
    await page.keyboard.type("Sto");
    assert.deepEqual(await tableLabels(page), ["Stop"]);
    await page.keyboard.press("Control+z");
    assert.equal(await page.inputValue("#find"), "");
    assert.deepEqual(await tableLabels(page), ["Start", "Stop"]);
    await page.close();
  });

  test("Escape while editing a cell puts back the cell's text from before the edit", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start", "start button"), row("InputBit", 1, "Stop")], "/data/book.xlsx");
    const field = labelField(page, 0);
    await field.click();
    await page.keyboard.press("End");
    await page.keyboard.type("Now");
    assert.equal(await title(page), "*book.xlsx — Kestrel Label Generator V2.0 | Quorren");
    await page.keyboard.press("Escape");
    assert.equal(await field.inputValue(), "Start");
    assert.equal(await page.evaluate(() => current.rows[0].label), "Start");
    assert.equal(await title(page), "book.xlsx — Kestrel Label Generator V2.0 | Quorren");
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 0);
    // After a committed edit, Escape goes back to that edit's text, not to the file's.
    await field.fill("Begin");
    await page.locator("#all").focus();
    await field.click();
    await page.keyboard.press("End");
    await page.keyboard.type("ning");
    await page.keyboard.press("Escape");
    assert.equal(await field.inputValue(), "Begin");
    await page.locator("#all").focus();
    assert.equal(await historyLength(page), 1);
    // A description too, and the marks follow: a long name typed and taken back is no longer marked.
    await descField(page, 0).click();
    await page.keyboard.type(" x");
    await page.keyboard.press("Escape");
    assert.equal(await descField(page, 0).inputValue(), "start button");
    await field.click();
    await page.keyboard.type("WithAVeryLongNameIndeed");
    assert.equal(await page.evaluate(() => tally.long), 1);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => tally.long), 0);
    await page.close();
  });

  test("Ctrl+Q and Ctrl+W close the window as its close button does, from anywhere", async () => {
    const page = await openPage(browser);
    await page.evaluate(() => {
      window.__closes = 0;
      window.close = () => {
        window.__closes++;
      };
    });
    const closes = () => page.evaluate(() => window.__closes);
    await openRows(page, [row("InputBit", 0, "Start")]);
    await page.keyboard.press("Control+q");
    assert.equal(await closes(), 1);
    await labelField(page, 0).click();
    await page.keyboard.press("Control+w");
    assert.equal(await closes(), 2);
    await page.click("#standard");
    await page.keyboard.press("Control+KeyW");
    assert.equal(await closes(), 3);
    // Other letters with Ctrl, and Ctrl+Shift+W, are not a close.
    await page.keyboard.press("Control+Shift+W");
    await page.keyboard.press("Control+e");
    assert.equal(await closes(), 3);
    await page.close();
  });
});
