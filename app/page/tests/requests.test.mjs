// The open and save requests, the request lock, the host's replies and dropped files.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, discardChanges, dropFiles, editFirstLabel, lastPosted, launch, openPage, openRows, posted, row, settle, statusIsError, statusText, tableLabels,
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
    // The table has changes: the page asks first.
    await discardChanges(page);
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
    zh: ["已保存 · /data/out.xlsx · 1,024 个标签在此模板中没有对应的行(输入位、输出位、模拟量输入)", "已保存 · /data/out.xlsx · 1 个标签在此模板中没有对应的行"],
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

describe("unsaved changes", () => {
  const plain = "Kestrel Label Generator V2.0 | Quorren";
  const title = page => page.evaluate(() => document.title);
  const labelField = (page, n) => page.locator("#rows tr:not([aria-hidden])").nth(n).locator("input:not([type=checkbox])").first();
  const question = page => page.evaluate(() => {
    const dialog = document.getElementById("discard");
    return dialog.open ? [...dialog.querySelectorAll("h2, p, button")].map(element => element.textContent).concat(document.activeElement.id) : null;
  });

  test("the title carries * from the first keystroke until the table is saved or undone back", async () => {
    const page = await openPage(browser);
    assert.equal(await title(page), plain);
    await openRows(page, rows, "/data/book.xlsx");
    assert.equal(await title(page), plain);
    await labelField(page, 0).fill("Begin");
    assert.equal(await title(page), "*" + plain, "typing, not yet committed");
    await labelField(page, 0).fill("Start");
    assert.equal(await title(page), plain, "typed back to the committed text");
    await labelField(page, 0).fill("Begin");
    await page.click("#save");
    assert.equal(await title(page), "*" + plain, "still unsaved while the save runs");
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    assert.equal(await title(page), plain);
    await page.locator("#rows tr:not([aria-hidden]) input[type=checkbox]").nth(1).uncheck();
    assert.equal(await title(page), "*" + plain);
    await page.click("#undo");
    assert.equal(await title(page), plain, "back to what was saved");
    await page.click("#undo");
    assert.equal(await title(page), "*" + plain, "before what was saved");
    // A failed or cancelled save leaves the changes unsaved.
    await page.click("#save");
    await answer(page, { error: "Access is denied. (os error 5)" });
    assert.equal(await title(page), "*" + plain);
    await page.click("#save");
    await answer(page, { cancelled: true });
    assert.equal(await title(page), "*" + plain);
    // Sorting is no change of the labels.
    await page.click("#save");
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    await page.click("[data-sort=label]");
    assert.equal(await title(page), plain);
    await page.close();
  });

  test("each direction keeps its own state; the title has * while either has changes", async () => {
    const page = await openPage(browser);
    await openRows(page, rows, "/data/book.xlsx");
    await page.click("#none");
    await page.selectOption("#mode", "jsn");
    assert.equal(await title(page), "*" + plain);
    // The other direction is unchanged: its open asks nothing.
    await page.click("#open");
    assert.equal(await question(page), null);
    await answer(page, { data: { rows, path: "/data/Labels.jsn" } });
    await page.selectOption("#mode", "xlsx");
    await page.click("#undo");
    assert.equal(await title(page), plain);
    await page.close();
  });

  test("after more edits than undo keeps, undoing them all still leaves the table changed", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "v0")]);
    await editFirstLabel(page, 101);
    for (let n = 0; n < 100; n++) await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows[0].label), "v1");
    assert.equal(await title(page), "*" + plain);
    await page.close();
  });

  test("opening into a changed table asks first, in each language; cancel is the default", async () => {
    const texts = {
      ko: ["저장하지 않은 변경 내용", "이 표의 변경 내용이 저장되지 않았습니다. 변경 내용을 버리고 다른 파일을 열까요?", "버리기", "취소"],
      en: ["Unsaved changes", "This table has changes that are not saved. Discard them and open another file?", "Discard", "Cancel"],
      zh: ["未保存的更改", "此表有未保存的更改。放弃这些更改并打开另一个文件吗?", "放弃", "取消"],
      vi: ["Thay đổi chưa lưu", "Bảng này có thay đổi chưa được lưu. Bỏ các thay đổi và mở tệp khác?", "Bỏ thay đổi", "Hủy"],
    };
    for (const [lang, expected] of Object.entries(texts)) {
      const page = await openPage(browser, { lang });
      await openRows(page, rows, "/data/book.xlsx");
      await labelField(page, 0).fill("Begin");
      // From the field being typed in, by the keyboard: the typing counts as a change.
      await page.keyboard.press("Control+o");
      assert.deepEqual(await question(page), [...expected, "discardNo"], lang);
      const sent = (await posted(page)).length;
      await page.keyboard.press("Enter");
      assert.equal(await question(page), null, lang);
      assert.equal((await posted(page)).length, sent, `${lang}: Enter keeps the changes`);
      assert.equal(await page.evaluate(() => current.rows[0].label), "Begin");
      await page.close();
    }
    const page = await openPage(browser);
    await openRows(page, rows, "/data/book.xlsx");
    await page.click("#none");
    const sent = (await posted(page)).length;
    await page.click("#open");
    await page.keyboard.press("Escape");
    assert.equal(await question(page), null);
    assert.equal((await posted(page)).length, sent);
    // Tab stays within the question.
    await page.click("#open");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "discardYes");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "discardNo");
    await page.click("#discardNo");
    // A dropped file asks the same; discarding opens it.
    await dropFiles(page, ["other.xlsx"]);
    assert.equal((await question(page))[0], "저장하지 않은 변경 내용");
    await discardChanges(page);
    assert.deepEqual(await lastPosted(page), { message: { op: "open", ext: "xlsm", title: "Excel 열기" }, files: ["other.xlsx"] });
    await answer(page, { data: { rows: [row("Ad", 1, "Flow")], path: "/data/other.xlsx" } });
    assert.deepEqual(await tableLabels(page), ["Flow"]);
    assert.equal(await title(page), plain);
    await page.close();
  });
});

describe("errors naming their file", () => {
  const file = "/home/user/cell 4/Labels.jsn";
  const cases = [
    ["No such file or directory (os error 2)",
      ["/home/user/cell 4/Labels.jsn 파일을 찾을 수 없습니다.", "The file /home/user/cell 4/Labels.jsn was not found.", "找不到文件 /home/user/cell 4/Labels.jsn。", "Không tìm thấy tệp /home/user/cell 4/Labels.jsn."]],
    ["IoError: Permission denied (os error 13)",
      ["/home/user/cell 4/Labels.jsn 파일에 접근할 권한이 없습니다.", "No permission to access /home/user/cell 4/Labels.jsn.", "没有访问 /home/user/cell 4/Labels.jsn 的权限。", "Không có quyền truy cập /home/user/cell 4/Labels.jsn."]],
    ["No space left on device (os error 28)",
      ["디스크가 가득 차서 /home/user/cell 4/Labels.jsn 파일을 쓸 수 없습니다.", "The disk is full: /home/user/cell 4/Labels.jsn could not be written.", "磁盘已满,无法写入 /home/user/cell 4/Labels.jsn。", "Ổ đĩa đã đầy, không thể ghi /home/user/cell 4/Labels.jsn."]],
    ["the path names a device or a pipe, not a file",
      ["/home/user/cell 4/Labels.jsn은(는) 파일이 아니라 장치나 파이프입니다.", "/home/user/cell 4/Labels.jsn is a device or a pipe, not a file.", "/home/user/cell 4/Labels.jsn 是设备或管道,不是文件。", "/home/user/cell 4/Labels.jsn là thiết bị hoặc đường ống, không phải tệp."]],
    ["ZipError: invalid Zip archive: Could not find central directory end",
      ["/home/user/cell 4/Labels.jsn 파일은 Excel 통합 문서가 아닙니다.", "/home/user/cell 4/Labels.jsn is not an Excel workbook.", "/home/user/cell 4/Labels.jsn 不是 Excel 工作簿。", "/home/user/cell 4/Labels.jsn không phải là sổ làm việc Excel."]],
    ["EOF while parsing a value at line 1 column 0",
      ["/home/user/cell 4/Labels.jsn 라벨 파일의 형식에 오류가 있습니다.", "The label file /home/user/cell 4/Labels.jsn has a syntax error.", "标签文件 /home/user/cell 4/Labels.jsn 有语法错误。", "Tệp nhãn /home/user/cell 4/Labels.jsn có lỗi cú pháp."]],
  ];
  const failed = ["오류", "Error", "错误", "Lỗi"];
  const languages = ["ko", "en", "zh", "vi"];

  test("a short sentence in the page's language, then the host's text unchanged", async () => {
    for (const [at, lang] of languages.entries()) {
      const page = await openPage(browser, { lang });
      for (const [error, sentences] of cases) {
        await page.click("#open");
        await answer(page, { error, path: file });
        assert.equal(await statusText(page), `${failed[at]} · ${sentences[at]} · ${error}`, `${lang}: ${error}`);
        assert.equal(await statusIsError(page), true);
      }
      await page.close();
    }
  });

  test("the label file's fixed texts keep their translations behind the sentence; other texts and replies without a path stay as today", async () => {
    const page = await openPage(browser);
    const shown = async reply => {
      await page.click("#open");
      await answer(page, reply);
      return statusText(page);
    };
    assert.equal(await shown({ error: "Invalid nIndex", path: file }), `오류 · ${file} 파일은 올바른 라벨 파일이 아닙니다. · 라벨 주소가 올바르지 않습니다.`);
    assert.equal(await shown({ error: "Invalid Labels.jsn", path: file }), `오류 · ${file} 파일은 올바른 라벨 파일이 아닙니다. · 로봇 라벨 JSN 파일을 확인하세요.`);
    await page.selectOption("#language", "en");
    assert.equal(await statusText(page), `Error · ${file} is not a valid label file. · Invalid Labels.jsn file.`);
    await page.selectOption("#language", "ko");
    for (const [error] of cases) assert.equal(await shown({ error }), `오류 · ${error}`);
    assert.equal(await shown({ error: "Invalid nIndex" }), "오류 · 라벨 주소가 올바르지 않습니다.");
    assert.equal(await shown({ error: "Duplicate \"InputBit\"[3]", path: file }), "오류 · 중복된 라벨 주소 · InputBit[3]");
    assert.equal(await shown({ error: "Some other failure (os error 5)", path: file }), "오류 · Some other failure (os error 5)");
    assert.equal(await shown({ error: "No such file or directory (os error 2)", path: "" }), "오류 · No such file or directory (os error 2)");
    assert.equal(await shown({ error: "No such file or directory (os error 2)", path: 42 }), "오류 · No such file or directory (os error 2)");
    await page.close();
  });
});
