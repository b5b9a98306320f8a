// Terms, the status line, the count and the language picker.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { answer, countText, launch, openPage, openRows, posted, row, statusIsError, statusText } from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const pick = (page, code) => page.selectOption("#language", code);

describe("start-up", () => {
  const cases = [
    { lang: "ko", status: "준비됨", count: "항목 0", open: "Excel 열기", save: "JSN 저장", picker: "언어 선택" },
    { lang: "en", status: "Ready", count: "Entries 0", open: "Open Excel", save: "Save JSN", picker: "Select language" },
    { lang: "zh", status: "就绪", count: "条目 0", open: "打开 Excel", save: "保存 JSN", picker: "选择语言" },
    { lang: "vi", status: "Sẵn sàng", count: "Số mục 0", open: "Mở Excel", save: "Lưu JSN", picker: "Chọn ngôn ngữ" },
  ];
  for (const expected of cases) {
    test(`the first paint in ${expected.lang}`, async () => {
      const page = await openPage(browser, { lang: expected.lang });
      assert.equal(await page.getAttribute("html", "lang"), expected.lang);
      assert.equal(await statusText(page), expected.status);
      assert.equal(await countText(page), expected.count);
      assert.equal(await page.textContent("#open"), expected.open);
      assert.equal(await page.textContent("#save"), expected.save);
      assert.equal(await page.getAttribute("#language", "aria-label"), expected.picker);
      assert.equal(await page.inputValue("#language"), expected.lang);
      assert.equal(await page.inputValue("#mode"), "xlsx");
      assert.equal(await page.inputValue("#format"), "20_Word");
      for (const id of ["save", "all", "none", "standard", "undo"]) {
        assert.equal(await page.isDisabled(`#${id}`), true, id);
      }
      assert.equal(await page.isDisabled("#open"), false);
      assert.equal(await page.evaluate(() => document.getElementById("preview").open), false);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test("the picker lists the four languages by their English names", async () => {
    const page = await openPage(browser);
    const options = await page.$$eval("#language option", options => options.map(o => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ["ko", "Korean"],
      ["en", "English"],
      ["zh", "Simplified Chinese"],
      ["vi", "Vietnamese"],
    ]);
    await page.close();
  });
});

describe("status line", () => {
  // Host error texts reach the status line through a failed request.
  const failWith = async (page, error) => {
    await page.click("#open");
    await answer(page, { error });
  };

  const errors = [
    ["a known host error is translated", "Invalid nIndex", "오류 · 라벨 주소가 올바르지 않습니다."],
    ["the quoted duplicate form", 'Duplicate "InputBit"[3]', "오류 · 중복된 라벨 주소 · InputBit[3]"],
    ["the unquoted duplicate form", "Duplicate InputBit[3]", "오류 · 중복된 라벨 주소 · InputBit[3]"],
    ["a duplicate text with more after the bracket", 'Duplicate "InputBit"[3] and more', '오류 · Duplicate "InputBit"[3] and more'],
    ["an unknown text is shown as sent", "No such file or directory (os error 2)", "오류 · No such file or directory (os error 2)"],
    ["a text that names an object property", "constructor", "오류 · constructor"],
    ["markup is shown as characters", "<img src=x onerror=alert(1)>", "오류 · <img src=x onerror=alert(1)>"],
  ];
  for (const [name, error, expected] of errors) {
    test(name, async () => {
      const page = await openPage(browser);
      await failWith(page, error);
      assert.equal(await statusText(page), expected);
      assert.equal(await statusIsError(page), true);
      assert.equal(await page.locator("#status img").count(), 0);
      await page.close();
    });
  }

  test("a language change retranslates the key and a known error, not an unknown one", async () => {
    const page = await openPage(browser);
    await failWith(page, "Invalid LabelsArray");
    await pick(page, "en");
    assert.equal(await statusText(page), "Error · Invalid label list.");
    await pick(page, "zh");
    assert.equal(await statusText(page), "错误 · 标签列表格式无效。");
    await failWith(page, "stream did not contain valid UTF-8");
    await pick(page, "vi");
    assert.equal(await statusText(page), "Lỗi · stream did not contain valid UTF-8");
    assert.equal(await statusIsError(page), true);
    await page.close();
  });

  test("the count uses the digit grouping of the language", async () => {
    const page = await openPage(browser);
    const rows = Array.from({ length: 1200 }, (_, index) => row("InputBit", index, `Label${index}`));
    await openRows(page, rows);
    const expected = { ko: "항목 1,200", en: "Entries 1,200", zh: "条目 1,200", vi: "Số mục 1.200" };
    for (const [code, text] of Object.entries(expected)) {
      await pick(page, code);
      assert.equal(await countText(page), text);
    }
    await page.close();
  });

  test("picking a language posts the language message, repaints and asks for no reply", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 1, "Start"), row("Ad", 2, "Temp")]);
    await pick(page, "en");
    assert.deepEqual((await posted(page)).at(-1), { message: { op: "language", code: "en" }, files: null });
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await statusText(page), "Ready · /home/user/io-map.xlsx");
    const captions = await page.$$eval("[data-label]", elements => elements.map(e => e.textContent));
    assert.ok(captions.includes("Standardize names") && captions.includes("Label name"));
    assert.equal(await page.textContent("#open"), "Open Excel");
    assert.equal(await page.getAttribute("#mode", "aria-label"), "Conversion direction");
    assert.equal(await page.getAttribute("#format", "aria-label"), "Label format");
    const cells = await page.$$eval("#rows tr:not([aria-hidden])", rows =>
      rows.map(r => [r.cells[1].textContent, r.cells[3].firstChild.getAttribute("aria-label")]));
    assert.deepEqual(cells, [["Input bit", "Label name InputBit[1]"], ["Analog input", "Label name Ad[2]"]]);
    // The language message is not a request: no busy status, nothing locked.
    assert.equal(await page.getAttribute("main", "inert"), null);
    await page.close();
  });

  test("a language change keeps what is being typed in a field", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 1, "Start")]);
    const field = page.locator("#rows tr:not([aria-hidden]) input:not([type=checkbox])").first();
    await field.fill("Started");
    await page.evaluate(() => {
      const picker = document.getElementById("language");
      picker.value = "vi";
      picker.dispatchEvent(new Event("change"));
    });
    assert.equal(await field.inputValue(), "Started");
    assert.equal(await field.evaluate(element => element === document.activeElement), true);
    assert.equal(await field.getAttribute("aria-label"), "Tên nhãn InputBit[1]");
    await page.close();
  });
});
