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
    const book = "book.xlsx — " + plain;
    assert.equal(await title(page), book);
    await labelField(page, 0).fill("Begin");
    assert.equal(await title(page), "*" + book, "typing, not yet committed");
    await labelField(page, 0).fill("Start");
    assert.equal(await title(page), book, "typed back to the committed text");
    await labelField(page, 0).fill("Begin");
    await page.click("#save");
    assert.equal(await title(page), "*" + book, "still unsaved while the save runs");
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    assert.equal(await title(page), book);
    await page.locator("#rows tr:not([aria-hidden]) input[type=checkbox]").nth(1).uncheck();
    assert.equal(await title(page), "*" + book);
    await page.click("#undo");
    assert.equal(await title(page), book, "back to what was saved");
    await page.click("#undo");
    assert.equal(await title(page), "*" + book, "before what was saved");
    // A failed or cancelled save leaves the changes unsaved.
    await page.click("#save");
    await answer(page, { error: "Access is denied. (os error 5)" });
    assert.equal(await title(page), "*" + book);
    await page.click("#save");
    await answer(page, { cancelled: true });
    assert.equal(await title(page), "*" + book);
    // Sorting is no change of the labels.
    await page.click("#save");
    await answer(page, { data: { path: "/data/Labels.jsn" } });
    await page.click("[data-sort=label]");
    assert.equal(await title(page), book);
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
    assert.equal(await title(page), "book.xlsx — " + plain);
    await page.close();
  });

  test("after more edits than undo keeps, undoing them all still leaves the table changed", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "v0")]);
    await editFirstLabel(page, 101);
    for (let n = 0; n < 100; n++) await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows[0].label), "v1");
    assert.equal(await title(page), "*io-map.xlsx — " + plain);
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
    assert.equal(await title(page), "other.xlsx — " + plain);
    await page.close();
  });
});

describe("errors naming their file", () => {
  const file = "/home/user/cell 4/Labels.jsn";
  // What the user can do, after the sentence (Chinese sets no space between sentences).
  const advice = {
    chooseFile: ["다른 파일을 선택하세요.", "Choose another file.", "请选择其他文件。", "Hãy chọn tệp khác."],
    chooseFolder: ["다른 폴더를 선택하세요.", "Choose another folder.", "请选择其他文件夹。", "Hãy chọn thư mục khác."],
    freeSpace: ["디스크 공간을 확보하거나 다른 폴더를 선택하세요.", "Free some disk space or choose another folder.", "请释放磁盘空间或选择其他文件夹。", "Hãy giải phóng dung lượng ổ đĩa hoặc chọn thư mục khác."],
    closeOther: ["다른 프로그램에서 파일을 닫은 뒤 다시 시도하세요.", "Close the file in the other program, then try again.", "请在其他程序中关闭该文件后重试。", "Hãy đóng tệp trong chương trình kia rồi thử lại."],
    chooseWorkbook: ["Excel 통합 문서(.xlsx, .xlsm)를 선택하세요.", "Choose an Excel workbook (.xlsx, .xlsm).", "请选择 Excel 工作簿(.xlsx、.xlsm)。", "Hãy chọn sổ làm việc Excel (.xlsx, .xlsm)."],
    chooseLabels: ["로봇의 라벨 파일(.jsn)을 선택하세요.", "Choose the controller's label file (.jsn).", "请选择控制器的标签文件(.jsn)。", "Hãy chọn tệp nhãn của bộ điều khiển (.jsn)."],
    fixSyntax: ["파일을 고치거나 다른 파일을 선택하세요.", "Correct the file or choose another one.", "请修正该文件或选择其他文件。", "Hãy sửa tệp hoặc chọn tệp khác."],
  };
  const gap = [" ", " ", "", " "];
  const told = (sentences, key) => sentences.map((sentence, at) => sentence + gap[at] + advice[key][at]);
  const cases = [
    ["No such file or directory (os error 2)",
      told(["/home/user/cell 4/Labels.jsn 파일을 찾을 수 없습니다.", "The file /home/user/cell 4/Labels.jsn was not found.", "找不到文件 /home/user/cell 4/Labels.jsn。", "Không tìm thấy tệp /home/user/cell 4/Labels.jsn."], "chooseFile")],
    ["IoError: Permission denied (os error 13)",
      told(["/home/user/cell 4/Labels.jsn 파일에 접근할 권한이 없습니다.", "No permission to access /home/user/cell 4/Labels.jsn.", "没有访问 /home/user/cell 4/Labels.jsn 的权限。", "Không có quyền truy cập /home/user/cell 4/Labels.jsn."], "chooseFile")],
    ["No space left on device (os error 28)",
      told(["디스크가 가득 차서 /home/user/cell 4/Labels.jsn 파일을 쓸 수 없습니다.", "The disk is full: /home/user/cell 4/Labels.jsn could not be written.", "磁盘已满,无法写入 /home/user/cell 4/Labels.jsn。", "Ổ đĩa đã đầy, không thể ghi /home/user/cell 4/Labels.jsn."], "freeSpace")],
    ["the path names a device or a pipe, not a file",
      told(["/home/user/cell 4/Labels.jsn은(는) 파일이 아니라 장치나 파이프입니다.", "/home/user/cell 4/Labels.jsn is a device or a pipe, not a file.", "/home/user/cell 4/Labels.jsn 是设备或管道,不是文件。", "/home/user/cell 4/Labels.jsn là thiết bị hoặc đường ống, không phải tệp."], "chooseFile")],
    ["Is a directory (os error 21)",
      told(["/home/user/cell 4/Labels.jsn은(는) 파일이 아니라 폴더입니다.", "/home/user/cell 4/Labels.jsn is a folder, not a file.", "/home/user/cell 4/Labels.jsn 是文件夹,不是文件。", "/home/user/cell 4/Labels.jsn là thư mục, không phải tệp."], "chooseFile")],
    ["Text file busy (os error 26)",
      told(["다른 프로그램이 /home/user/cell 4/Labels.jsn 파일을 사용하고 있습니다.", "/home/user/cell 4/Labels.jsn is in use by another program.", "/home/user/cell 4/Labels.jsn 正被其他程序使用。", "/home/user/cell 4/Labels.jsn đang được một chương trình khác sử dụng."], "closeOther")],
    ["ZipError: invalid Zip archive: Could not find central directory end",
      told(["/home/user/cell 4/Labels.jsn 파일은 Excel 통합 문서가 아닙니다.", "/home/user/cell 4/Labels.jsn is not an Excel workbook.", "/home/user/cell 4/Labels.jsn 不是 Excel 工作簿。", "/home/user/cell 4/Labels.jsn không phải là sổ làm việc Excel."], "chooseWorkbook")],
    ["EOF while parsing a value at line 1 column 0",
      told(["/home/user/cell 4/Labels.jsn 라벨 파일의 형식에 오류가 있습니다.", "The label file /home/user/cell 4/Labels.jsn has a syntax error.", "标签文件 /home/user/cell 4/Labels.jsn 有语法错误。", "Tệp nhãn /home/user/cell 4/Labels.jsn có lỗi cú pháp."], "fixSyntax")],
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
        // Only a failed save offers another place.
        assert.equal(await page.isVisible("#statusAction"), false, lang);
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
    assert.equal(await shown({ error: "Invalid nIndex", path: file }), `오류 · ${file} 파일은 올바른 라벨 파일이 아닙니다. ${advice.chooseLabels[0]} · 라벨 주소가 올바르지 않습니다.`);
    assert.equal(await shown({ error: "Invalid Labels.jsn", path: file }), `오류 · ${file} 파일은 올바른 라벨 파일이 아닙니다. ${advice.chooseLabels[0]} · 로봇 라벨 JSN 파일을 확인하세요.`);
    await page.selectOption("#language", "en");
    assert.equal(await statusText(page), `Error · ${file} is not a valid label file. ${advice.chooseLabels[1]} · Invalid Labels.jsn file.`);
    await page.selectOption("#language", "ko");
    for (const [error] of cases) assert.equal(await shown({ error }), `오류 · ${error}`);
    assert.equal(await shown({ error: "Invalid nIndex" }), "오류 · 라벨 주소가 올바르지 않습니다.");
    assert.equal(await shown({ error: "Duplicate \"InputBit\"[3]", path: file }), "오류 · 중복된 라벨 주소 · InputBit[3]");
    assert.equal(await shown({ error: "Some other failure (os error 5)", path: file }), "오류 · Some other failure (os error 5)");
    assert.equal(await shown({ error: "No such file or directory (os error 2)", path: "" }), "오류 · No such file or directory (os error 2)");
    assert.equal(await shown({ error: "No such file or directory (os error 2)", path: 42 }), "오류 · No such file or directory (os error 2)");
    await page.close();
  });

  // A save whose temporary file could not be made names the chosen folder, not that file; one that
  // failed later names the chosen file. Either way the advice is for a save.
  const target = "/media/usb stick/out/Labels.jsn";
  const folder = "/media/usb stick/out";
  const saveCases = [
    [`Read-only file system (os error 30) at path "${folder}/.tmpigWKW3"`,
      told([`${folder} 폴더는 읽기 전용이라 쓸 수 없습니다.`, `The folder ${folder} is read-only.`, `文件夹 ${folder} 是只读的,无法写入。`, `Thư mục ${folder} chỉ đọc, không thể ghi.`], "chooseFolder")],
    [`Permission denied (os error 13) at path "${folder}/.tmpgPbByI"`,
      told([`${folder} 폴더에 쓸 권한이 없습니다.`, `No permission to write in the folder ${folder}.`, `没有在文件夹 ${folder} 中写入的权限。`, `Không có quyền ghi vào thư mục ${folder}.`], "chooseFolder")],
    [`No space left on device (os error 28) at path "${folder}/.tmpQ3xk9Z"`,
      told([`디스크가 가득 차서 ${folder} 폴더에 쓸 수 없습니다.`, `The disk is full: nothing can be written in the folder ${folder}.`, `磁盘已满,无法在文件夹 ${folder} 中写入。`, `Ổ đĩa đã đầy, không thể ghi vào thư mục ${folder}.`], "freeSpace")],
    [`No such file or directory (os error 2) at path "${folder}/.tmpQ3xk9Z"`,
      told([`${folder} 폴더를 찾을 수 없습니다.`, `The folder ${folder} was not found.`, `找不到文件夹 ${folder}。`, `Không tìm thấy thư mục ${folder}.`], "chooseFolder")],
    ["failed to persist temporary file: Read-only file system (os error 30)",
      told([`${target} 파일은 읽기 전용 파일 시스템에 있어 쓸 수 없습니다.`, `${target} is on a read-only file system and cannot be written.`, `${target} 位于只读文件系统上,无法写入。`, `${target} nằm trên hệ thống tệp chỉ đọc, không thể ghi.`], "chooseFolder")],
    ["failed to persist temporary file: Device or resource busy (os error 16)",
      told([`다른 프로그램이 ${target} 파일을 사용하고 있습니다.`, `${target} is in use by another program.`, `${target} 正被其他程序使用。`, `${target} đang được một chương trình khác sử dụng.`], "closeOther")],
    ["No space left on device (os error 28)",
      told([`디스크가 가득 차서 ${target} 파일을 쓸 수 없습니다.`, `The disk is full: ${target} could not be written.`, `磁盘已满,无法写入 ${target}。`, `Ổ đĩa đã đầy, không thể ghi ${target}.`], "freeSpace")],
    ["failed to persist temporary file: Is a directory (os error 21)",
      told([`${target}은(는) 파일이 아니라 폴더입니다.`, `${target} is a folder, not a file.`, `${target} 是文件夹,不是文件。`, `${target} là thư mục, không phải tệp.`], "chooseFolder")],
  ];
  const elsewhere = ["다른 위치에 저장…", "Save elsewhere…", "另存到其他位置…", "Lưu vào chỗ khác…"];

  test("a failed save names the chosen folder or file, in each language, and offers another place", async () => {
    for (const [at, lang] of languages.entries()) {
      const page = await openPage(browser, { lang });
      await openRows(page, [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")]);
      for (const [error, sentences] of saveCases) {
        await page.click("#save");
        await answer(page, { error, path: target });
        assert.equal(await statusText(page), `${failed[at]} · ${sentences[at]} · ${error}`, `${lang}: ${error}`);
        assert.equal(await page.textContent("#statusAction"), elsewhere[at], lang);
        assert.equal(await page.evaluate(() => document.activeElement.id), "statusAction", `${lang}: one key away`);
      }
      await page.close();
    }
  });

  test("the offer asks for another place with the table as it was; it goes once the status moves on", async () => {
    const page = await openPage(browser);
    const rows = [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")];
    await openRows(page, rows, "/data/book.xlsx");
    await page.locator("#rows tr:not([aria-hidden]) input:not([type=checkbox])").first().fill("Begin");
    await page.locator("#all").focus();
    await page.click("#save");
    await answer(page, { error: `Read-only file system (os error 30) at path "${folder}/.tmpigWKW3"`, path: target });
    assert.equal(await page.isVisible("#statusAction"), true);
    // It follows the language.
    await page.selectOption("#language", "vi");
    assert.equal(await page.textContent("#statusAction"), elsewhere[3]);
    await page.selectOption("#language", "ko");
    const sent = (await posted(page)).length;
    await page.locator("#statusAction").focus();
    await page.keyboard.press("Enter");
    const again = await lastPosted(page);
    assert.equal((await posted(page)).length, sent + 1);
    assert.equal(again.message.op, "save");
    assert.deepEqual(again.message.rows.map(r => r.label), ["Begin", "Stop"]);
    assert.equal(await page.isVisible("#statusAction"), false, "gone while the request runs");
    // Cancelling the new chooser leaves no stale error: the table is at rest, still unsaved.
    await answer(page, { cancelled: true });
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    assert.equal(await page.isVisible("#statusAction"), false);
    assert.equal(await page.evaluate(() => document.title.startsWith("*")), true);
    await page.click("#save");
    await answer(page, { error: "failed to persist temporary file: Device or resource busy (os error 16)", path: target });
    await page.click("#statusAction");
    await answer(page, { data: { path: "/home/user/Labels.jsn" } });
    assert.equal(await statusText(page), "저장 완료 · /home/user/Labels.jsn");
    assert.equal(await page.isVisible("#statusAction"), false);
    assert.deepEqual(await tableLabels(page), ["Begin", "Stop"]);
    // An open's failure offers nothing.
    await page.click("#open");
    await answer(page, { error: "Permission denied (os error 13)", path: "/data/other.xlsx" });
    assert.equal(await page.isVisible("#statusAction"), false);
    await page.close();
  });
});

describe("a status that tells the present", () => {
  test("saved gives way to ready at the first change after the save, typing included", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")], "/data/book.xlsx");
    const save = async () => {
      await page.click("#save");
      await answer(page, { data: { path: "/data/Labels.jsn" } });
      assert.equal(await statusText(page), "저장 완료 · /data/Labels.jsn");
    };
    await save();
    await page.locator("#rows tr:not([aria-hidden]) input:not([type=checkbox])").first().fill("Begin");
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx", "typing");
    await page.locator("#all").focus();
    await save();
    await page.locator("#rows tr:not([aria-hidden]) input[type=checkbox]").nth(1).uncheck();
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx", "a tick");
    await save();
    // What does not change the table leaves the saved status.
    await page.selectOption("#language", "en");
    assert.equal(await statusText(page), "Saved · /data/Labels.jsn");
    await page.close();
  });

  test("a cancelled open leaves no earlier error standing, and an earlier ready line stays", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "Start")], "/data/book.xlsx");
    await page.click("#open");
    await answer(page, { error: "ZipError: invalid Zip archive", path: "/data/broken.xlsx" });
    assert.equal(await statusIsError(page), true);
    await page.click("#open");
    await answer(page, { cancelled: true });
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    assert.equal(await statusIsError(page), false);
    await page.click("#open");
    await answer(page, { cancelled: true });
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    // A refused drop is no lasting trouble either.
    await dropFiles(page, ["notes.txt"]);
    await page.click("#open");
    await answer(page, { cancelled: true });
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    await page.close();
  });
});

describe("a file of the other direction's kind from the chooser", () => {
  const title = page => page.evaluate(() => document.title);
  test("opens in its own direction, the other table untouched; the reverse too", async () => {
    const page = await openPage(browser);
    await openRows(page, [row("InputBit", 0, "FromBook")], "/data/book.xlsx");
    await page.click("#open");
    await answer(page, { data: { rows: [row("OutputBit", 3, "FromLabels")], path: "/data/Labels.JSN" } });
    assert.equal(await page.inputValue("#mode"), "jsn");
    assert.deepEqual(await tableLabels(page), ["FromLabels"]);
    assert.equal(await page.textContent("#open"), "JSN 열기");
    assert.equal(await statusText(page), "준비됨 · /data/Labels.JSN");
    assert.equal(await title(page), "Labels.JSN — Kestrel Label Generator V2.0 | Quorren");
    await page.selectOption("#mode", "xlsx");
    assert.deepEqual(await tableLabels(page), ["FromBook"]);
    await page.selectOption("#mode", "jsn");
    await page.click("#open");
    await answer(page, { data: { rows: [row("InputBit", 1, "FromMacroBook")], path: "/data/macro.xlsm" } });
    assert.equal(await page.inputValue("#mode"), "xlsx");
    assert.deepEqual(await tableLabels(page), ["FromMacroBook"]);
    assert.deepEqual(await page.evaluate(() => sheets.jsn.rows.map(r => r.label)), ["FromLabels"]);
    // A file of neither kind stays in the direction it was opened in.
    await page.click("#open");
    await answer(page, { data: { rows: [row("InputBit", 2, "Other")], path: "/data/export.csv" } });
    assert.equal(await page.inputValue("#mode"), "xlsx");
    assert.deepEqual(await tableLabels(page), ["Other"]);
    await page.close();
  });

  test("the other direction's unsaved table is asked about first; keeping it drops the rows", async () => {
    const page = await openPage(browser);
    await page.selectOption("#mode", "jsn");
    await openRows(page, [row("InputBit", 0, "Kept")], "/data/Labels.jsn");
    await page.click("#none");
    await page.selectOption("#mode", "xlsx");
    await openRows(page, [row("InputBit", 0, "Book")], "/data/book.xlsx");
    await page.click("#open");
    await answer(page, { data: { rows: [row("InputBit", 0, "Arrived")], path: "/data/Other.jsn" } });
    assert.equal(await page.evaluate(() => document.getElementById("discard").open), true);
    await page.click("#discardNo");
    await settle(page);
    assert.equal(await page.inputValue("#mode"), "xlsx");
    assert.deepEqual(await tableLabels(page), ["Book"]);
    assert.equal(await statusText(page), "준비됨 · /data/book.xlsx");
    assert.deepEqual(await page.evaluate(() => sheets.jsn.rows.map(r => r.label)), ["Kept"]);
    await page.click("#open");
    await answer(page, { data: { rows: [row("InputBit", 0, "Arrived")], path: "/data/Other.jsn" } });
    await page.click("#discardYes");
    await settle(page);
    assert.equal(await page.inputValue("#mode"), "jsn");
    assert.deepEqual(await tableLabels(page), ["Arrived"]);
    await page.close();
  });
});

describe("the window title", () => {
  const plain = "Kestrel Label Generator V2.0 | Quorren";
  const title = page => page.evaluate(() => document.title);
  test("names the open file of the shown direction, with * while either table has unsaved changes", async () => {
    const page = await openPage(browser);
    assert.equal(await title(page), plain);
    await openRows(page, [row("InputBit", 0, "Start")], "C:\\Users\\me\\io map.xlsx");
    assert.equal(await title(page), "io map.xlsx — " + plain);
    await page.click("#none");
    assert.equal(await title(page), "*io map.xlsx — " + plain);
    await page.selectOption("#mode", "jsn");
    assert.equal(await title(page), "*" + plain);
    await openRows(page, [row("InputBit", 0, "Start")], "/home/user/로봇 라벨/Labels.jsn");
    assert.equal(await title(page), "*Labels.jsn — " + plain);
    await page.selectOption("#mode", "xlsx");
    await page.click("#undo");
    assert.equal(await title(page), "io map.xlsx — " + plain);
    await page.close();
  });
});
