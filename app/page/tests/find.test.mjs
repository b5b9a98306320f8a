// Finding labels in a full workbook, the counts in the footer, and the marks on names that will
// not fit the controller (too long for the format, or used by more than one ticked row).

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, countText, fullTemplate, lastPosted, launch, openPage, openRows, row, shownCount, tableLabels, tallyText,
} from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const full = fullTemplate();
const search = async (page, value) => {
  await page.fill("#find", value);
};
const rowsLocator = page => page.locator("#rows tr:not([aria-hidden])");
const labelField = (page, n) => rowsLocator(page).nth(n).locator("input:not([type=checkbox])").first();
const markedLabels = page => page.$$eval("#rows tr:not([aria-hidden]) td.marked input", fields => fields.map(field => [field.value, field.title]));

describe("find", () => {
  test("narrows the 11,264 rows by name, address, description or kind, in any case, and Escape clears it", async () => {
    const page = await openPage(browser);
    await openRows(page, full, "/data/full.xlsx");
    assert.equal(await countText(page), "항목 11,264");
    const cases = [
      ["by address, which is also part of two names", "13823", ["In13823Request", "Out13823Request"]],
      ["by name, upper case typed", "OUT13823", ["Out13823Request"]],
      ["by the kind's term in Hangul", "r 변수", 256],
      ["by description in Hangul", "설명", 11264],
      ["by description, mixed case", "dvar 25", ["D25Conveyor", "D250Tool", "D251Clamp", "D252Motor", "D253Gripper", "D254Vacuum", "D255Check"]],
      ["nothing matches", "zzz", 0],
    ];
    for (const [name, value, expected] of cases) {
      await search(page, value);
      const shown = await shownCount(page);
      if (typeof expected === "number") {
        assert.equal(shown, expected, name);
      } else {
        assert.deepEqual(await tableLabels(page), expected, name);
      }
      const size = typeof expected === "number" ? expected : expected.length;
      assert.equal(await countText(page), `항목 11,264개 중 ${size.toLocaleString("en")}개`, name);
    }
    await search(page, "13823");
    await page.locator("#find").press("Escape");
    assert.equal(await page.inputValue("#find"), "");
    assert.equal(await shownCount(page), 11264);
    assert.equal(await countText(page), "항목 11,264");
    assert.equal((await tableLabels(page))[0], "In0Gripper");
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("Ctrl+F reaches the field from anywhere on the page, also from a label being edited", async () => {
    const page = await openPage(browser);
    await openRows(page, full.slice(0, 50));
    await labelField(page, 3).fill("Edited");
    await page.keyboard.press("Control+f");
    assert.equal(await page.evaluate(() => document.activeElement.id), "find");
    // Leaving the field committed its edit.
    assert.deepEqual(await page.evaluate(() => [current.rows[3].label, current.history.length]), ["Edited", 1]);
    await page.keyboard.type("edit");
    assert.deepEqual(await tableLabels(page), ["Edited"]);
    await page.close();
  });

  test("the footer's shown-of-all count and the find field's texts in each language", async () => {
    const expected = {
      ko: ["항목 11,264개 중 2개", "라벨 찾기", "이름, 설명, 주소, 종류", "검색으로 표시된 행에만 적용됩니다."],
      en: ["Entries 2 of 11,264", "Find labels", "Name, description, address, type", "Acts on the rows the search shows only."],
      zh: ["条目 2 / 11,264", "查找标签", "名称、说明、地址、类型", "仅作用于搜索显示的行。"],
      vi: ["Số mục 2 trên 11.264", "Tìm nhãn", "Tên, mô tả, địa chỉ, loại", "Chỉ áp dụng cho các hàng đang hiển thị theo tìm kiếm."],
    };
    for (const [lang, [count, name, hint, note]] of Object.entries(expected)) {
      const page = await openPage(browser, { lang });
      await openRows(page, full);
      assert.equal(await page.getAttribute("#all", "title"), "", lang);
      await search(page, "13823");
      assert.equal(await countText(page), count, lang);
      assert.deepEqual(await page.evaluate(() => [find.getAttribute("aria-label"), find.placeholder]), [name, hint], lang);
      for (const id of ["#all", "#none", "#standard"]) assert.equal(await page.getAttribute(id, "title"), note, `${lang} ${id}`);
      await page.close();
    }
    // The language can change while a search is shown.
    const page = await openPage(browser);
    await openRows(page, full);
    await search(page, "13823");
    await page.selectOption("#language", "vi");
    assert.equal(await countText(page), "Số mục 2 trên 11.264");
    assert.equal(await page.getAttribute("#none", "title"), expected.vi[3]);
    await page.close();
  });

  test("select all, clear and standardise act on the shown rows only; sort, undo and save as before", async () => {
    const page = await openPage(browser);
    await openRows(page, full);
    await search(page, "13823");
    await page.click("#none");
    assert.deepEqual(await page.evaluate(() => current.rows.filter(r => !r.selected).map(r => r.label)), ["In13823Request", "Out13823Request"]);
    await page.click("#all");
    await page.click("#none");
    await search(page, "r 변수");
    // Standardising proposes for the 256 shown R variables only.
    await page.click("#standard");
    assert.equal(await page.evaluate(() => proposals.length), 256);
    assert.equal(await page.evaluate(() => proposals.every(p => p.row.kind === "RVar")), true);
    await page.click("#apply");
    assert.equal(await page.evaluate(() => current.rows.filter(r => r.label.startsWith("R_")).length), 256);
    // Sorting keeps the search; the order underneath is the whole sheet's.
    await page.click("[data-sort=label]");
    await page.click("[data-sort=label]");
    assert.equal(await shownCount(page), 256);
    assert.equal(await page.evaluate(() => {
      const labels = table.items.map(r => r.label);
      return labels.every((label, at) => at === 0 || new Intl.Collator().compare(labels[at - 1], label) >= 0) && table.items.every(r => r.kind === "RVar");
    }), true);
    await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows.filter(r => r.label.startsWith("R_")).length), 0);
    // Saving takes every ticked row, shown or not, in the sheet's order.
    await page.locator("#find").press("Escape");
    await search(page, "13823");
    await page.click("#save");
    const saved = (await lastPosted(page)).message.rows;
    assert.equal(saved.length, 11262);
    assert.equal(saved.some(r => r.index === 13823 && r.kind.endsWith("Bit")), false);
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    await page.close();
  });
});

describe("counts and marks", () => {
  const sample = [
    row("InputBit", 0, "xStart"),
    row("InputBit", 1, "xStop"),
    row("OutputBit", 2, "yLamp"),
    row("BVar", 3, "B_Flag"),
  ];

  test("entries and ticked in the footer, in each language, following ticks and undo", async () => {
    const expected = {
      ko: ["항목 4", ["포함 3"]],
      en: ["Entries 4", ["ticked 3"]],
      zh: ["条目 4", ["已包含 3"]],
      vi: ["Số mục 4", ["đã chọn 3"]],
    };
    for (const [lang, [count, tally]] of Object.entries(expected)) {
      const page = await openPage(browser, { lang });
      assert.deepEqual(await tallyText(page), [], `${lang}: nothing beside an empty table's count`);
      await openRows(page, sample);
      await rowsLocator(page).nth(1).locator("input[type=checkbox]").uncheck();
      assert.equal(await countText(page), count, lang);
      assert.deepEqual(await tallyText(page), tally, lang);
      await page.close();
    }
    const page = await openPage(browser);
    await openRows(page, full);
    assert.deepEqual(await tallyText(page), ["포함 11,264"]);
    await rowsLocator(page).nth(0).locator("input[type=checkbox]").uncheck();
    assert.deepEqual(await tallyText(page), ["포함 11,263"]);
    await page.click("#undo");
    assert.deepEqual(await tallyText(page), ["포함 11,264"]);
    await page.click("#none");
    assert.deepEqual(await tallyText(page), ["포함 0"]);
    await page.close();
  });

  test("a name over the format's limit is marked while typing, follows the format, and undo takes it away", async () => {
    const page = await openPage(browser);
    await openRows(page, full);
    const long = "xAVeryLongInputName21";
    await labelField(page, 1).fill(long);
    assert.deepEqual(await markedLabels(page), [[long, "21자: 한도 20자를 넘습니다."]]);
    assert.deepEqual(await tallyText(page), ["포함 11,264", "긴 이름 1"]);
    await page.selectOption("#format", "64_Word");
    assert.deepEqual(await markedLabels(page), []);
    assert.deepEqual(await tallyText(page), ["포함 11,264"]);
    await page.selectOption("#format", "20_Byte");
    assert.equal((await markedLabels(page)).length, 1);
    // An unticked row is not saved, so its name is no longer counted.
    await rowsLocator(page).nth(1).locator("input[type=checkbox]").uncheck();
    assert.deepEqual(await markedLabels(page), []);
    await page.click("#undo");
    assert.equal((await markedLabels(page)).length, 1);
    await page.click("#undo");
    assert.deepEqual(await markedLabels(page), []);
    assert.deepEqual(await tallyText(page), ["포함 11,264"]);
    // Exactly at the limit is not marked.
    await labelField(page, 1).fill("x".repeat(20));
    assert.deepEqual(await markedLabels(page), []);
    await page.close();
  });

  test("names used by more than one ticked row are marked, and standardisation can make them so", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start"), row("InputBit", 1, "xStart"), row("OutputBit", 2, "yLamp"), row("OutputBit", 3, "")
      , row("OutputBit", 4, "")]);
    // Empty names are not names in use.
    assert.deepEqual(await markedLabels(page), []);
    await page.click("#standard");
    await page.click("#apply");
    const tip = "포함된 다른 행에도 같은 이름이 있습니다.";
    assert.deepEqual(await markedLabels(page), [["xStart", tip], ["xStart", tip]]);
    assert.deepEqual(await tallyText(page), ["포함 5", "중복 이름 2"]);
    await rowsLocator(page).nth(0).locator("input[type=checkbox]").uncheck();
    assert.deepEqual(await markedLabels(page), []);
    await page.click("#undo");
    await labelField(page, 2).fill("xStart");
    assert.equal((await markedLabels(page)).length, 3);
    assert.deepEqual(await tallyText(page), ["포함 5", "중복 이름 3"]);
    await labelField(page, 2).fill("x".repeat(21));
    assert.deepEqual(await tallyText(page), ["포함 5", "긴 이름 1", "중복 이름 2"]);
    await page.click("#undo");
    await page.click("#undo");
    assert.deepEqual(await markedLabels(page), []);
    await page.close();
  });

  test("the mark's tooltip and the footer's warnings in each language", async () => {
    const expected = {
      ko: ["21자: 한도 20자를 넘습니다.", "포함된 다른 행에도 같은 이름이 있습니다.", ["포함 3", "긴 이름 1", "중복 이름 2"]],
      en: ["21 characters: over the limit of 20.", "Another ticked row has the same name.", ["ticked 3", "1 too long", "2 duplicated"]],
      zh: ["21 个字符:超过上限 20。", "另一已包含的行使用同一名称。", ["已包含 3", "过长 1", "重名 2"]],
      vi: ["21 ký tự: vượt giới hạn 20.", "Một hàng đã chọn khác có cùng tên.", ["đã chọn 3", "1 tên quá dài", "2 tên trùng"]],
    };
    const long = "y".repeat(21);
    for (const [lang, [longTip, reusedTip, tally]] of Object.entries(expected)) {
      const page = await openPage(browser, { lang: lang === "ko" ? "en" : "ko" });
      await openRows(page, [row("OutputBit", 0, long), row("OutputBit", 1, "yLamp"), row("OutputBit", 2, "yLamp")]);
      await page.selectOption("#language", lang);
      assert.deepEqual(await markedLabels(page), [[long, longTip], ["yLamp", reusedTip], ["yLamp", reusedTip]], lang);
      assert.deepEqual(await tallyText(page), tally, lang);
      await page.close();
    }
  });
});
