// The open and save requests, the request lock, the host's replies and dropped files.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, dropFiles, lastPosted, launch, openPage, openRows, posted, row, settle, statusIsError, statusText, tableLabels,
} from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const rows = [row("InputBit", 3, "Start", "시작"), row("OutputBit", 1, "Lamp", ""), row("DVar", 7, "Offset", "mm")];
const isLocked = page => page.evaluate(() => ({ locked, inert: document.querySelector("main").hasAttribute("inert") }));

describe("request shapes", () => {
  const openCases = [
    { mode: "xlsx", lang: "ko", expected: { op: "open", ext: "xlsm", title: "Excel 열기" } },
    { mode: "jsn", lang: "ko", expected: { op: "open", ext: "jsn", title: "JSN 열기" } },
    { mode: "jsn", lang: "en", expected: { op: "open", ext: "jsn", title: "Open JSN" } },
  ];
  for (const { mode, lang, expected } of openCases) {
    test(`open by button in ${mode} (${lang})`, async () => {
      const page = await openPage(browser, { lang });
      await page.selectOption("#mode", mode);
      await page.click("#open");
      assert.deepEqual(await lastPosted(page), { message: expected, files: null });
      await page.close();
    });
  }

  const saveCases = [
    { mode: "xlsx", format: "64_Byte", ext: "jsn", title: "JSN 저장", name: "Labels.jsn" },
    { mode: "jsn", format: "64_Byte", ext: "xlsx", title: "Excel 저장", name: "Kestrel_Label_64_Byte.xlsx" },
    { mode: "jsn", format: "20_Word", ext: "xlsx", title: "Excel 저장", name: "Kestrel_Label_20_Word.xlsx" },
  ];
  for (const { mode, format, ext, title, name } of saveCases) {
    test(`save in ${mode} with ${format}`, async () => {
      const page = await openPage(browser);
      await page.selectOption("#mode", mode);
      await openRows(page, rows);
      await page.selectOption("#format", format);
      // Exclude the middle row: only included rows travel, in display order.
      await page.locator("#rows tr:not([aria-hidden])").nth(1).locator("input[type=checkbox]").uncheck();
      await page.click("#save");
      const { message, files } = await lastPosted(page);
      assert.equal(files, null);
      assert.deepEqual(Object.keys(message), ["op", "ext", "title", "name", "format", "rows"]);
      assert.deepEqual(message, {
        op: "save", ext, title, name, format,
        rows: [{ ...rows[0], selected: true }, { ...rows[2], selected: true }],
      });
      await answer(page, { data: { path: "/home/user/out/" + name } });
      assert.equal(await statusText(page), "저장 완료 · /home/user/out/" + name);
      await page.close();
    });
  }

  test("a save after a sort sends the rows in the sorted order", async () => {
    const page = await openPage(browser);
    await openRows(page, rows);
    await page.click("[data-sort=label]");
    await page.click("#save");
    const { message } = await lastPosted(page);
    assert.deepEqual(message.rows.map(r => r.label), ["Lamp", "Offset", "Start"]);
    await page.close();
  });

  test("rows keep members the page does not know", async () => {
    const page = await openPage(browser);
    await openRows(page, [{ ...rows[0], extra: { kept: [1, 2] } }]);
    await page.click("#save");
    assert.deepEqual((await lastPosted(page)).message.rows[0], { ...rows[0], extra: { kept: [1, 2] }, selected: true });
    await page.close();
  });
});

describe("the request lock", () => {
  test("while a request runs: busy, table inert, second request dropped, direction kept", async () => {
    const page = await openPage(browser);
    await openRows(page, rows, "/data/first.xlsx");
    await page.click("#open");
    assert.equal(await statusText(page), "처리 중…");
    assert.deepEqual(await isLocked(page), { locked: true, inert: true });
    const before = (await posted(page)).length;
    // The tools stay usable, but another request is dropped without a message.
    await page.click("#save");
    await page.evaluate(() => openFile());
    assert.equal((await posted(page)).length, before);
    assert.equal(await statusText(page), "처리 중…");
    await page.selectOption("#mode", "jsn");
    assert.equal(await page.inputValue("#mode"), "xlsx");
    await page.selectOption("#format", "64_Word");
    await answer(page, { data: { rows: [row("BVar", 1, "Count")], path: "/data/second.xlsx" } });
    assert.deepEqual(await isLocked(page), { locked: false, inert: false });
    assert.equal(await statusText(page), "준비됨 · /data/second.xlsx");
    assert.deepEqual(await tableLabels(page), ["Count"]);
    assert.equal(await page.inputValue("#format"), "64_Word");
    await page.close();
  });

  const restoring = [
    ["a cancelled dialog", { cancelled: true }],
    ["an empty error text", { error: "" }],
    ["a reply with null data", { data: null }],
  ];
  for (const [name, value] of restoring) {
    test(`${name} restores the status from before the request`, async () => {
      const page = await openPage(browser);
      await openRows(page, rows, "/data/book.xlsm");
      await page.click("#open");
      await answer(page, value);
      assert.equal(await statusText(page), "준비됨 · /data/book.xlsm");
      assert.equal(await statusIsError(page), false);
      assert.deepEqual(await isLocked(page), { locked: false, inert: false });
      assert.deepEqual(await tableLabels(page), ["Start", "Lamp", "Offset"]);
      await page.close();
    });
  }

  test("a host error leaves the sheet as it was and frees the lock", async () => {
    const page = await openPage(browser);
    await openRows(page, rows, "/data/book.xlsm");
    await page.locator("#rows input[type=checkbox]").first().uncheck();
    await page.click("#open");
    await answer(page, { error: "Invalid Labels.jsn" });
    assert.equal(await statusText(page), "오류 · 로봇 라벨 JSN 파일을 확인하세요.");
    assert.deepEqual(await tableLabels(page), ["Start", "Lamp", "Offset"]);
    assert.equal(await page.isDisabled("#undo"), false);
    assert.deepEqual(await isLocked(page), { locked: false, inert: false });
    await page.close();
  });

  test("a bridge that throws on posting fails like a host error", async () => {
    const page = await openPage(browser);
    await page.evaluate(() => {
      window.__host.failPost = "bridge gone";
    });
    await page.click("#open");
    await settle(page);
    assert.equal(await statusText(page), "오류 · bridge gone");
    assert.deepEqual(await isLocked(page), { locked: false, inert: false });
    await page.close();
  });

  test("a reply while no request is pending is ignored", async () => {
    const page = await openPage(browser);
    await answer(page, { data: { rows, path: "/nowhere" } });
    assert.equal(await statusText(page), "준비됨");
    assert.deepEqual(await tableLabels(page), []);
    await page.close();
  });
});

describe("save without included rows", () => {
  test("shows the empty status in the error colour and sends nothing", async () => {
    const page = await openPage(browser);
    await openRows(page, rows);
    await page.click("#none");
    assert.equal(await page.isDisabled("#save"), false);
    const before = (await posted(page)).length;
    await page.click("#save");
    assert.equal((await posted(page)).length, before);
    assert.equal(await statusText(page), "변환할 항목이 없습니다.");
    assert.equal(await statusIsError(page), true);
    await page.close();
  });
});

describe("drops", () => {
  const cases = [
    { mode: "jsn", name: "LABELS.JSN", accepted: true },
    { mode: "jsn", name: "book.xlsx", accepted: false },
    { mode: "xlsx", name: "book.XLSM", accepted: true },
    { mode: "xlsx", name: "book.xlsx", accepted: true },
    { mode: "xlsx", name: "book.xls", accepted: false },
    { mode: "xlsx", name: "Labels.jsn", accepted: false },
  ];
  for (const { mode, name, accepted } of cases) {
    test(`${name} in ${mode} is ${accepted ? "opened" : "refused"}`, async () => {
      const page = await openPage(browser);
      await page.selectOption("#mode", mode);
      await dropFiles(page, [name]);
      const messages = await posted(page);
      if (accepted) {
        const ext = mode === "jsn" ? "jsn" : "xlsm";
        const title = mode === "jsn" ? "JSN 열기" : "Excel 열기";
        assert.deepEqual(messages, [{ message: { op: "open", ext, title }, files: [name] }]);
        await answer(page, { data: { rows, path: "/drop/" + name } });
        assert.equal(await statusText(page), "준비됨 · /drop/" + name);
      } else {
        assert.deepEqual(messages, []);
        assert.equal(await statusText(page), "선택한 변환 방향에 맞는 파일을 여세요.");
        assert.equal(await statusIsError(page), false);
      }
      await page.close();
    });
  }

  for (const names of [[], ["a.jsn", "b.jsn"]]) {
    test(`a drop of ${names.length} files does nothing`, async () => {
      const page = await openPage(browser);
      await page.selectOption("#mode", "jsn");
      await dropFiles(page, names);
      assert.deepEqual(await posted(page), []);
      assert.equal(await statusText(page), "준비됨");
      await page.close();
    });
  }

  test("a drop does not navigate away from the page", async () => {
    const page = await openPage(browser);
    const prevented = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["x"], "Labels.jsn"));
      const over = new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true });
      const drop = new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.querySelector("main").dispatchEvent(over);
      document.querySelector("main").dispatchEvent(drop);
      return [over.defaultPrevented, drop.defaultPrevented];
    });
    assert.deepEqual(prevented, [true, true]);
    await page.close();
  });
});

describe("a save that left labels out", () => {
  const unplacedCases = {
    ko: ["저장 완료 · /data/out.xlsx · 라벨 1,024개는 이 템플릿에 들어갈 행이 없습니다 (입력 비트, 출력 비트, 아날로그 입력)", "저장 완료 · /data/out.xlsx · 라벨 1개는 이 템플릿에 들어갈 행이 없습니다"],
    en: ["Saved · /data/out.xlsx · 1,024 labels have no row in this template (Input bit, Output bit, Analog input)", "Saved · /data/out.xlsx · 1 label has no row in this template"],
    zh: ["已保存 · /data/out.xlsx · 1,024 个标签在此模板中没有对应的行 (输入位, 输出位, 模拟量输入)", "已保存 · /data/out.xlsx · 1 个标签在此模板中没有对应的行"],
    vi: ["Đã lưu · /data/out.xlsx · 1.024 nhãn không có hàng trong mẫu này (Bit đầu vào, Bit đầu ra, Đầu vào tương tự)", "Đã lưu · /data/out.xlsx · 1 nhãn không có hàng trong mẫu này"],
  };
  const save = async (page, data) => {
    await page.click("#save");
    await answer(page, { data });
  };

  test("the saved status says how many labels had no row, and of which kinds, in each language", async () => {
    for (const [lang, [many, one]] of Object.entries(unplacedCases)) {
      const page = await openPage(browser, { lang });
      await page.selectOption("#mode", "jsn");
      await openRows(page, rows, "/data/Labels.jsn");
      await save(page, { path: "/data/out.xlsx", unplaced: 1024, unplacedKinds: ["InputBit", "OutputBit", "Ad"] });
      assert.equal(await statusText(page), many, lang);
      assert.equal(await statusIsError(page), false, lang);
      await save(page, { path: "/data/out.xlsx", unplaced: 1 });
      assert.equal(await statusText(page), one, lang);
      await page.close();
    }
  });

  test("the note follows a language change; a reply without a count, or with a count that is no count, shows the plain saved status", async () => {
    const page = await openPage(browser);
    await page.selectOption("#mode", "jsn");
    await openRows(page, rows, "/data/Labels.jsn");
    await save(page, { path: "/data/out.xlsx", unplaced: 1024, unplacedKinds: ["InputBit", "OutputBit", "Ad"] });
    await page.selectOption("#language", "vi");
    assert.equal(await statusText(page), unplacedCases.vi[0]);
    await page.selectOption("#language", "ko");
    for (const data of [
      { path: "/data/out.xlsx" },
      { path: "/data/out.xlsx", unplaced: 0 },
      { path: "/data/out.xlsx", unplaced: -3, unplacedKinds: ["Ad"] },
      { path: "/data/out.xlsx", unplaced: "12" },
      { path: "/data/out.xlsx", unplaced: 1.5 },
    ]) {
      await save(page, data);
      assert.equal(await statusText(page), "저장 완료 · /data/out.xlsx", JSON.stringify(data));
    }
    // A cancelled save after a save with a note shows that note again.
    await save(page, { path: "/data/out.xlsx", unplaced: 2 });
    await page.click("#save");
    await answer(page, { cancelled: true });
    assert.equal(await statusText(page), "저장 완료 · /data/out.xlsx · 라벨 2개는 이 템플릿에 들어갈 행이 없습니다");
    // The next render shows the ready status, as after every save.
    await page.click("#all");
    assert.equal(await statusText(page), "준비됨 · /data/Labels.jsn");
    await page.close();
  });
});
