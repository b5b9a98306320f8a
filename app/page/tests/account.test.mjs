// What a save or a check did not keep as labels: the status line's counts in the warning colour,
// the filter of those rows and their tooltips; the check request; rows that share an address.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answer, countText, lastPosted, launch, openPage, openRows, posted, row, statusIsError, statusText, tableIndexes,
} from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const rows = [
  row("InputBit", 80, "Start"),
  row("InputWord", 1, "wSpeed", "double word speed"),
  row("InputWord", 2, "wSpeedHigh"),
  row("InputWord", 5, "wMode"),
  row("InputByte", 3, "bCode"),
  row("InputByte", 4, "bJob"),
  row("IVar", 1, "typo"),
  row("OutputBit", 0, "Lamp"),
];
const notHeld = [
  { kind: "InputByte", index: 3, reason: "noRow" },
  { kind: "InputByte", index: 4, reason: "noRow" },
  { kind: "InputWord", index: 2, reason: "covered", byKind: "InputWord", byIndex: 1 },
  { kind: "InputWord", index: 5, reason: "folded", byKind: "InputBit", byIndex: 80 },
  { kind: "IVar", index: 1, reason: "unknownKind" },
];
const account = { unplaced: 5, unplacedKinds: ["InputByte", "InputWord", "IVar"], notHeld };
// The addresses of the rows the account names, in table order.
const notKeptIndexes = [2, 5, 3, 4, 1];

const warningColour = "rgb(138, 83, 0)";
const statusLook = page => page.locator("#status").evaluate(element => ({
  warning: element.classList.contains("warning"),
  error: element.classList.contains("error"),
  colour: getComputedStyle(element).color,
}));
const shownRows = page => page.$$eval("#rows tr:not([aria-hidden])", list => list.map(element => ({
  index: Number(element.cells[2].textContent),
  marked: element.cells[2].className.split(" ").filter(name => name === "notKept" || name === "twice").join(" "),
  tip: element.cells[2].title,
  labelTip: element.cells[3].firstChild.title,
})));
const filterButton = page => page.locator("#notKeptOnly").evaluate(element => ({
  shown: !element.hidden,
  caption: element.textContent,
  pressed: element.getAttribute("aria-pressed"),
  tip: element.title,
}));
const pick = (page, code) => page.selectOption("#language", code);

async function openForExcel(page, list = rows) {
  await page.selectOption("#mode", "jsn");
  await openRows(page, list, "/data/Labels.jsn");
}

async function save(page, data) {
  await page.click("#save");
  await answer(page, { data: { path: "/data/out.xlsx", ...data } });
}

describe("a save that did not keep every label", () => {
  const texts = {
    ko: {
      status: "저장 완료 · /data/out.xlsx · 라벨 5개가 라벨로 저장되지 않았습니다: 템플릿에 행 없음 2개 (입력 바이트), 워드의 병합된 행에 포함 1개, 비트 행 설명에 합쳐짐 1개, 알 수 없는 종류 1개 (IVar)",
      button: "라벨로 저장 안 됨 5",
      count: "항목 8개 중 5개",
      covered: "입력 워드 1의 병합된 행에 포함되어 별도의 라벨로 저장되지 않습니다.",
      folded: "입력 비트 80 행의 설명에 합쳐져 별도의 라벨로 저장되지 않습니다.",
      noRow: "이 템플릿에는 이 라벨의 행이 없어 저장되지 않습니다.",
      unknown: "알 수 없는 종류(IVar)라 저장되지 않습니다.",
    },
    en: {
      status: "Saved · /data/out.xlsx · 5 labels were not saved as labels: 2 with no row in this template (Input byte); 1 in a word's merged rows; 1 folded into bit rows' descriptions; 1 of an unknown type (IVar)",
      button: "Not saved as labels: 5",
      count: "Entries 5 of 8",
      covered: "In the merged rows of Input word 1: not saved as a label of its own.",
      folded: "Folded into the description of the row Input bit 80: not saved as a label of its own.",
      noRow: "This template has no row for this label: it is not saved.",
      unknown: "IVar is not a type the controller knows: the row is not saved.",
    },
    zh: {
      status: "已保存 · /data/out.xlsx · 5 个标签未作为标签保存:模板中无对应行 2 个(输入字节);位于字的合并行中 1 个;并入位行说明 1 个;未知类型 1 个(IVar)",
      button: "未存为标签 5",
      count: "条目 5 / 8",
      covered: "位于输入字 1 的合并行中,不会作为单独的标签保存。",
      folded: "并入输入位 80 行的说明,不会作为单独的标签保存。",
      noRow: "此模板中没有该标签的行,不会保存。",
      unknown: "IVar 不是控制器已知的类型,不会保存。",
    },
    vi: {
      status: "Đã lưu · /data/out.xlsx · 5 nhãn không được lưu thành nhãn: 2 không có hàng trong mẫu (Byte đầu vào); 1 nằm trong các hàng gộp của word; 1 gộp vào mô tả hàng bit; 1 thuộc loại không xác định (IVar)",
      button: "Không lưu thành nhãn: 5",
      count: "Số mục 5 trên 8",
      covered: "Nằm trong các hàng gộp của Word đầu vào 1: không được lưu thành nhãn riêng.",
      folded: "Được gộp vào mô tả của hàng Bit đầu vào 80: không được lưu thành nhãn riêng.",
      noRow: "Mẫu này không có hàng cho nhãn này: nhãn không được lưu.",
      unknown: "IVar không phải loại mà bộ điều khiển biết: hàng không được lưu.",
    },
  };

  test("the counts per reason in the warning colour, the filter and the tooltips, in each language and after a language change", async () => {
    for (const first of ["ko", "vi"]) {
      const page = await openPage(browser, { lang: first });
      await openForExcel(page);
      assert.equal((await filterButton(page)).shown, false, "no filter before an account");
      await save(page, account);
      for (const lang of [first, ...Object.keys(texts).filter(code => code !== first)]) {
        if (lang !== first) await pick(page, lang);
        const expected = texts[lang];
        assert.equal(await statusText(page), expected.status, lang);
        assert.deepEqual(await statusLook(page), { warning: true, error: false, colour: warningColour }, lang);
        const button = await filterButton(page);
        assert.equal(button.caption, expected.button, lang);
        assert.equal(button.pressed, "false", lang);
        const tips = Object.fromEntries((await shownRows(page)).filter(seen => seen.marked).map(seen => [seen.index, seen]));
        assert.deepEqual(Object.keys(tips).map(Number).sort((a, b) => a - b), [1, 2, 3, 4, 5], lang);
        assert.equal(tips[2].tip, expected.covered, lang);
        assert.equal(tips[5].tip, expected.folded, lang);
        assert.equal(tips[3].tip, expected.noRow, lang);
        assert.equal(tips[1].tip, expected.unknown, lang);
        // The label field says it too, where the user is looking.
        assert.equal(tips[2].labelTip, expected.covered, lang);
      }
      await page.close();
    }
  });

  test("the filter shows only the rows left out, with the search, until it is pressed again", async () => {
    const page = await openPage(browser, { lang: "en" });
    await openForExcel(page);
    await save(page, account);
    await page.click("#notKeptOnly");
    assert.deepEqual(await tableIndexes(page), notKeptIndexes);
    assert.equal(await countText(page), texts.en.count);
    // The save's note stays while the user looks at its rows.
    assert.equal(await statusText(page), texts.en.status);
    assert.deepEqual(await filterButton(page), { shown: true, caption: "Not saved as labels: 5", pressed: "true", tip: "Show all rows" });
    // Select all and none act on the rows shown, and say so.
    assert.equal(await page.getAttribute("#none", "title"), "Acts on the rows the filter shows only.");
    await page.click("#none");
    assert.deepEqual(await page.evaluate(() => current.rows.map(row => row.selected)), [true, true, false, false, false, false, false, true]);
    await page.click("#undo");
    // The search narrows the filtered rows further.
    await page.fill("#find", "wSpeed");
    assert.deepEqual(await tableIndexes(page), [2]);
    await page.fill("#find", "");
    await page.click("#notKeptOnly");
    assert.deepEqual(await tableIndexes(page), rows.map(item => item.index));
    assert.equal(await countText(page), "Entries 8");
    assert.equal(await page.getAttribute("#none", "title"), "");
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("the account lasts until the next save, check or open replaces it", async () => {
    const page = await openPage(browser);
    await openForExcel(page);
    await save(page, account);
    await page.click("#notKeptOnly");
    // An edit moves the status on, the marks and the filter stay.
    await page.locator("#rows tr:not([aria-hidden])").first().locator("input:not([type=checkbox])").first().fill("wSpeed2");
    await page.locator("#find").focus();
    assert.equal(await statusText(page), "준비됨 · /data/Labels.jsn");
    assert.deepEqual(await tableIndexes(page), notKeptIndexes);
    // A save that now keeps everything drops the marks and shows every row again.
    await save(page, {});
    assert.equal(await statusText(page), "저장 완료 · /data/out.xlsx");
    assert.deepEqual(await statusLook(page), { warning: false, error: false, colour: "rgb(84, 109, 126)" });
    assert.equal((await filterButton(page)).shown, false);
    assert.deepEqual(await tableIndexes(page), rows.map(item => item.index));
    assert.deepEqual((await shownRows(page)).filter(seen => seen.marked || seen.tip), []);
    // An open drops an account too.
    await save(page, account);
    await page.click("#notKeptOnly");
    await openRows(page, rows, "/data/Labels.jsn");
    assert.equal((await filterButton(page)).shown, false);
    assert.deepEqual((await shownRows(page)).filter(seen => seen.marked), []);
    // Each direction keeps its own account.
    await save(page, account);
    await page.selectOption("#mode", "xlsx");
    assert.equal((await filterButton(page)).shown, false);
    await page.selectOption("#mode", "jsn");
    assert.equal((await filterButton(page)).caption, "라벨로 저장 안 됨 5");
    await page.close();
  });

  const replies = [
    {
      name: "one label, in the singular",
      data: { unplaced: 1, unplacedKinds: ["InputByte"], notHeld: [{ kind: "InputByte", index: 3, reason: "noRow" }] },
      status: "Saved · /data/out.xlsx · 1 label was not saved as a label: 1 with no row in this template (Input byte)",
      marked: [3],
    },
    {
      name: "a reply of counts only, as older hosts send, keeps its note in the warning colour",
      data: { unplaced: 2, unplacedKinds: ["InputByte"] },
      status: "Saved · /data/out.xlsx · 2 labels have no row in this template (Input byte)",
      marked: [],
    },
    {
      // The host counts rows of unknown kinds it cannot list by address.
      name: "rows counted but not listed count as of an unknown type",
      data: { unplaced: 3, unplacedKinds: ["InputByte", "IVar"], notHeld: [{ kind: "InputByte", index: 3, reason: "noRow" }] },
      status: "Saved · /data/out.xlsx · 3 labels were not saved as labels: 1 with no row in this template (Input byte); 2 of an unknown type",
      marked: [3],
    },
    {
      name: "entries of no known reason, without their covering word, or for rows not sent mark nothing",
      data: {
        unplaced: 3,
        notHeld: [
          { kind: "InputByte", index: 3, reason: "lost" },
          { kind: "InputWord", index: 2, reason: "covered" },
          { kind: "OutputBit", index: 0, reason: "noRow" },
          { kind: "InputByte", index: 99, reason: "noRow" },
          null,
        ],
      },
      status: "Saved · /data/out.xlsx · 3 labels were not saved as labels: 2 with no row in this template (Output bit, Input byte); 1 in a word's merged rows",
      marked: [],
      untick: 7,
    },
  ];
  for (const { name, data, status, marked, untick } of replies) {
    test(name, async () => {
      const page = await openPage(browser, { lang: "en" });
      await openForExcel(page);
      if (untick !== undefined) await page.locator("#rows tr:not([aria-hidden])").nth(untick).locator("input[type=checkbox]").uncheck();
      await save(page, data);
      assert.equal(await statusText(page), status);
      assert.deepEqual(await statusLook(page), { warning: true, error: false, colour: warningColour });
      assert.deepEqual((await shownRows(page)).filter(seen => seen.marked).map(seen => seen.index), marked);
      assert.equal((await filterButton(page)).shown, marked.length > 0);
      await page.close();
    });
  }
});

describe("the check before a save", () => {
  const shapes = [
    { mode: "jsn", format: "20_Byte", ext: "xlsx" },
    { mode: "xlsx", format: "64_Word", ext: "jsn" },
  ];
  for (const { mode, format, ext } of shapes) {
    test(`asks the host in ${mode} with ${format}: the ticked rows, no dialog`, async () => {
      const page = await openPage(browser);
      await page.selectOption("#mode", mode);
      await openRows(page, rows.slice(0, 3));
      await page.selectOption("#format", format);
      await page.locator("#rows tr:not([aria-hidden])").nth(1).locator("input[type=checkbox]").uncheck();
      await page.click("#check");
      const { message, files } = await lastPosted(page);
      assert.equal(files, null);
      assert.deepEqual(Object.keys(message), ["op", "ext", "format", "rows"]);
      assert.deepEqual(message, { op: "check", ext, format, rows: [{ ...rows[0], selected: true }, { ...rows[2], selected: true }] });
      await page.close();
    });
  }

  test("locks the page as a save does; the reply frees it", async () => {
    const page = await openPage(browser);
    await openForExcel(page);
    await page.click("#check");
    assert.equal(await statusText(page), "처리 중…");
    assert.equal(await page.getAttribute("main", "inert"), "");
    const sent = (await posted(page)).length;
    await page.click("#save");
    await page.keyboard.press("Control+k");
    assert.equal((await posted(page)).length, sent, "nothing more is sent while the check runs");
    await answer(page, { data: { checked: true } });
    assert.equal(await page.getAttribute("main", "inert"), null);
    assert.equal(await page.evaluate(() => locked), false);
    await page.close();
  });

  const allKept = {
    ko: "검사 완료 · 모든 라벨이 라벨로 저장됩니다.",
    en: "Checked · Every label will be saved as a label.",
    zh: "检查完成 · 所有标签都将作为标签保存。",
    vi: "Đã kiểm tra · Mọi nhãn đều sẽ được lưu thành nhãn.",
  };
  const notKept = {
    ko: "검사 완료 · 라벨 5개가 라벨로 저장되지 않습니다: 템플릿에 행 없음 2개 (입력 바이트), 워드의 병합된 행에 포함 1개, 비트 행 설명에 합쳐짐 1개, 알 수 없는 종류 1개 (IVar)",
    en: "Checked · 5 labels would not be saved as labels: 2 with no row in this template (Input byte); 1 in a word's merged rows; 1 folded into bit rows' descriptions; 1 of an unknown type (IVar)",
    zh: "检查完成 · 5 个标签将不会作为标签保存:模板中无对应行 2 个(输入字节);位于字的合并行中 1 个;并入位行说明 1 个;未知类型 1 个(IVar)",
    vi: "Đã kiểm tra · 5 nhãn sẽ không được lưu thành nhãn: 2 không có hàng trong mẫu (Byte đầu vào); 1 nằm trong các hàng gộp của word; 1 gộp vào mô tả hàng bit; 1 thuộc loại không xác định (IVar)",
  };
  test("answers with every label kept, or with the counts and the filter, in each language", async () => {
    const page = await openPage(browser);
    await openForExcel(page);
    await page.click("#check");
    await answer(page, { data: { checked: true } });
    for (const [lang, text] of Object.entries(allKept)) {
      await pick(page, lang);
      assert.equal(await statusText(page), text, lang);
      assert.deepEqual(await statusLook(page), { warning: false, error: false, colour: "rgb(84, 109, 126)" }, lang);
    }
    assert.equal((await filterButton(page)).shown, false);
    // Ctrl+K is the same check; one in one language, shown in the others.
    await pick(page, "ko");
    await page.keyboard.press("Control+k");
    assert.equal((await lastPosted(page)).message.op, "check");
    await answer(page, { data: { checked: true, ...account } });
    for (const [lang, text] of Object.entries(notKept)) {
      await pick(page, lang);
      assert.equal(await statusText(page), text, lang);
      assert.deepEqual(await statusLook(page), { warning: true, error: false, colour: warningColour }, lang);
    }
    await page.click("#notKeptOnly");
    assert.deepEqual(await tableIndexes(page), notKeptIndexes);
    // The check wrote nothing: the table still has its unsaved state, and the title says so.
    assert.equal(await page.evaluate(() => current.kept), null);
    await page.close();
  });

  test("a failure shows the host's text as a save's would, without the offer of another place", async () => {
    const page = await openPage(browser);
    await openForExcel(page);
    await page.click("#check");
    await answer(page, { data: { checked: true, ...account } });
    await page.click("#check");
    await answer(page, { error: 'Duplicate "InputBit"[3]' });
    assert.equal(await statusText(page), "오류 · 중복된 라벨 주소 · InputBit[3]");
    assert.equal(await statusIsError(page), true);
    assert.equal(await page.locator("#statusAction").count() === 0 || (await page.isHidden("#statusAction")), true);
    // The earlier account stands.
    assert.equal((await filterButton(page)).shown, true);
    await page.close();
  });

  test("with no ticked row shows the empty status and sends nothing; without rows it is disabled", async () => {
    const page = await openPage(browser);
    assert.equal(await page.isDisabled("#check"), true);
    const before = (await posted(page)).length;
    await page.keyboard.press("Control+k");
    assert.equal((await posted(page)).length, before);
    await openForExcel(page);
    assert.equal(await page.isDisabled("#check"), false);
    await page.click("#none");
    const sent = (await posted(page)).length;
    await page.click("#check");
    assert.equal(await statusText(page), "변환할 항목이 없습니다.");
    assert.equal(await statusIsError(page), true);
    assert.equal((await posted(page)).length, sent);
    await page.close();
  });

  test("has a name and a tip in each language, and only its mark in a small window", async () => {
    const names = { ko: "검사", en: "Check", zh: "检查", vi: "Kiểm tra" };
    for (const [lang, name] of Object.entries(names)) {
      for (const size of [{ width: 970, height: 650 }, { width: 550, height: 350 }]) {
        const page = await openPage(browser, { lang, size });
        const seen = await page.locator("#check").evaluate(element => ({
          name: element.getAttribute("aria-label"),
          caption: getComputedStyle(element.querySelector(".caption")).display !== "none" ? element.querySelector(".caption").textContent : "",
          tip: element.title.endsWith("(Ctrl+K)"),
        }));
        assert.deepEqual(seen, { name, caption: size.width > 760 ? name : "", tip: true }, `${lang} ${size.width}`);
        await page.close();
      }
    }
  });
});

describe("rows that share an address", () => {
  const twiceRows = [
    row("InputBit", 3, "Start"),
    row("InputBit", 3, "StartAgain"),
    row("OutputBit", 3, "Lamp"),
    row("OutputWord", 7, "wOne"),
    row("OutputWord", 7, "wTwo"),
    row("OutputWord", 7, "wThree"),
  ];
  const counts = {
    ko: ["준비됨 · 주소가 중복된 행 5개 · /data/Labels.jsn", "포함된 다른 행과 종류와 주소가 같습니다. 저장하려면 하나를 해제하세요."],
    en: ["Ready · 5 rows share an address · /data/Labels.jsn", "Another ticked row has the same type and address: untick one of them to save."],
    zh: ["就绪 · 地址重复的行 5 个 · /data/Labels.jsn", "另一已包含的行类型和地址相同;取消包含其中一行后才能保存。"],
    vi: ["Sẵn sàng · 5 hàng trùng địa chỉ · /data/Labels.jsn", "Một hàng đã chọn khác có cùng loại và địa chỉ: hãy bỏ chọn một hàng để lưu."],
  };
  test("are marked when the file opens, counted in the status, in each language", async () => {
    const page = await openPage(browser);
    await openForExcel(page, twiceRows);
    for (const [lang, [status, tip]] of Object.entries(counts)) {
      await pick(page, lang);
      assert.equal(await statusText(page), status, lang);
      assert.deepEqual(await statusLook(page), { warning: true, error: false, colour: warningColour }, lang);
      const seen = await shownRows(page);
      assert.deepEqual(seen.map(item => item.marked), ["twice", "twice", "", "twice", "twice", "twice"], lang);
      assert.deepEqual(seen.map(item => item.tip), [tip, tip, "", tip, tip, tip], lang);
    }
    // The type cell's tooltip says it too, worked out when the pointer reaches it.
    await page.locator("#rows tr:not([aria-hidden])").first().locator("td").nth(1).hover();
    assert.equal(await page.locator("#rows tr:not([aria-hidden])").first().locator("td").nth(1).getAttribute("title"), counts.vi[1]);
    await page.close();
  });

  test("are not marked in a table that saves a label file, which holds them both", async () => {
    const page = await openPage(browser, { lang: "en" });
    await openRows(page, twiceRows, "/data/io-map.xlsx");
    assert.equal(await statusText(page), "Ready · /data/io-map.xlsx");
    assert.deepEqual((await shownRows(page)).map(item => item.marked), ["", "", "", "", "", ""]);
    await page.close();
  });

  test("an unticked row no longer counts; ticked again, it does", async () => {
    const page = await openPage(browser, { lang: "en" });
    await openForExcel(page, twiceRows);
    const box = n => page.locator("#rows tr:not([aria-hidden])").nth(n).locator("input[type=checkbox]");
    await box(1).uncheck();
    assert.equal(await statusText(page), "Ready · 3 rows share an address · /data/Labels.jsn");
    assert.deepEqual((await shownRows(page)).map(item => item.marked), ["", "", "", "twice", "twice", "twice"]);
    await box(4).uncheck();
    await box(5).uncheck();
    assert.equal(await statusText(page), "Ready · /data/Labels.jsn");
    assert.deepEqual(await statusLook(page), { warning: false, error: false, colour: "rgb(84, 109, 126)" });
    assert.deepEqual((await shownRows(page)).map(item => item.marked), ["", "", "", "", "", ""]);
    await page.click("#undo");
    assert.equal(await statusText(page), "Ready · 2 rows share an address · /data/Labels.jsn");
    await page.close();
  });
});
