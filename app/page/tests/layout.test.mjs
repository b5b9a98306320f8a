// How the page looks: screenshots kept as build output, wrapping at the minimum window size,
// the sticky table header, accessible names and the content security policy.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { answer, checkPreview, defaultSize, fullTemplate, launch, minimumSize, openPage, openRows, outDir, previewGeometry, row } from "./harness.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const shots = path.join(outDir, "screenshots");
fs.mkdirSync(shots, { recursive: true });

const sample = [
  row("InputBit", 0, "xGripperClose", "그리퍼 닫힘 확인"),
  row("InputBit", 1, "xGripperOpen", "그리퍼 열림 확인"),
  row("InputBit", 2, "Vacuum On 흡착", "흡착 확인 센서"),
  row("InputBit", 3, "Door_Closed", "안전 도어 닫힘"),
  row("InputByte", 4, "xbPartCode", "부품 코드"),
  row("InputWord", 2, "ywPositionRequest", "위치 요청 번호"),
  row("OutputBit", 0, "yLampGreen", "녹색 램프"),
  row("OutputBit", 1, "xLampRed", "적색 램프"),
  row("OutputBit", 2, "ToolChangerRequestPositionReached", "툴 체인저 위치 도달"),
  row("OutputByte", 3, "ybJobNumber", "작업 번호"),
  row("OutputWord", 1, "ywSpeedOverride", "속도 오버라이드 %"),
  row("BVar", 10, "b__Vacuum_Check", "흡착 확인 플래그"),
  row("RVar", 5, "R_CycleTime", "사이클 타임 [s]"),
  row("DVar", 20, "D_Initial_Position_Offset", "초기 위치 오프셋 [mm]"),
  row("Ad", 1, "temperature sensor", "온도 센서"),
  row("Da", 1, "flow valve", "유량 밸브"),
  ...Array.from({ length: 40 }, (_, n) => row("InputBit", 100 + n, `Sensor${n}`, `센서 ${n}`)),
];

const sizes = [["970x650", defaultSize], ["550x350", minimumSize]];

describe("screenshots", () => {
  for (const lang of ["ko", "en"]) {
    for (const [sizeName, size] of sizes) {
      test(`empty, filled and preview in ${lang} at ${sizeName}`, async () => {
        const page = await openPage(browser, { lang, size });
        await page.screenshot({ path: path.join(shots, `empty-${lang}-${sizeName}.png`) });
        await openRows(page, sample, "/home/user/projects/cell-4/IO_Mapping_Cell4.xlsm");
        await page.locator("#rows tr:not([aria-hidden])").nth(2).locator("input[type=checkbox]").uncheck();
        await page.locator("#rows tr:not([aria-hidden])").nth(1).locator("input:not([type=checkbox])").first().focus();
        await page.screenshot({ path: path.join(shots, `filled-${lang}-${sizeName}.png`) });
        await page.click("#standard");
        await page.screenshot({ path: path.join(shots, `preview-${lang}-${sizeName}.png`) });
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }
});

// Controls cut off or lying over one another, in the page as shown (run inside the page).
const overlaps = () => {
  const box = element => element.getBoundingClientRect();
  const visible = element => {
    const rect = box(element);
    return rect.width > 0 && rect.height > 0 && !element.closest("[hidden]");
  };
  const dialog = document.getElementById("preview");
  const scope = dialog.open ? dialog : document;
  const controls = [...scope.querySelectorAll("header > *, .tools > *, #status, #statusAction, #count, #tally > span, #notKeptOnly, th button")]
    .filter(element => visible(element) && (dialog.open || !dialog.contains(element)));
  // A status at rest may be cut short in a small window when its tooltip holds the whole line.
  const cutOnPurpose = element => element.id === "status" && !element.classList.contains("error") && element.title === element.textContent;
  const clipped = controls.filter(element => (element.scrollWidth > element.clientWidth + 1 && !cutOnPurpose(element)) || box(element).right > innerWidth + 0.5 || box(element).left < -0.5)
    .map(element => element.id || element.textContent);
  const crossing = [];
  for (let a = 0; a < controls.length; a++) {
    for (let b = a + 1; b < controls.length; b++) {
      if (controls[a].contains(controls[b]) || controls[b].contains(controls[a])) continue;
      const [one, two] = [box(controls[a]), box(controls[b])];
      if (one.left < two.right - 0.5 && two.left < one.right - 0.5 && one.top < two.bottom - 0.5 && two.top < one.bottom - 0.5) {
        crossing.push([controls[a].id || controls[a].textContent, controls[b].id || controls[b].textContent]);
      }
    }
  }
  return { clipped, crossing };
};

// The table with a search shown, marked names and the dialog, in the languages with the longest
// captions; each picture is also checked for controls that are cut off or lie over one another.
describe("screenshots of find, marks and the dialog", () => {
  for (const lang of ["ko", "vi"]) {
    for (const [sizeName, size] of sizes) {
      test(`find, marks and the dialog in ${lang} at ${sizeName}`, async () => {
        const page = await openPage(browser, { lang, size });
        const rows = fullTemplate();
        rows[1].label = "In1VacuumCheckPositionRequest";
        rows[5248].label = rows[0].label;
        rows[7].desc = "안전 도어 닫힘 확인 센서, 셀 4의 뒤쪽 출입문 (작업자 측), 비상 정지 회로와 연동";
        await openRows(page, rows, "/home/user/projects/cell-4/IO_Mapping_Cell4.xlsm");
        await page.click("[data-sort=index]");
        await page.screenshot({ path: path.join(shots, `marks-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "marks");
        await page.fill("#find", "in1");
        await page.screenshot({ path: path.join(shots, `find-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "find");
        await page.click("#standard");
        await page.screenshot({ path: path.join(shots, `dialog-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "dialog");
        // Applied, the proposals are unsaved changes: opening another file asks first.
        await page.click("#apply");
        await page.click("#open");
        await page.screenshot({ path: path.join(shots, `discard-${lang}-${sizeName}.png`) });
        const question = await page.evaluate(() => {
          const dialog = document.getElementById("discard").getBoundingClientRect();
          const inside = [...document.querySelectorAll("#discard h2, #discard p, #discard button")].every(element => {
            const box = element.getBoundingClientRect();
            return box.left >= dialog.left && box.right <= dialog.right && box.top >= dialog.top && box.bottom <= dialog.bottom && element.scrollWidth <= element.clientWidth + 1;
          });
          return { inside, inWindow: dialog.left >= 0 && dialog.right <= innerWidth && dialog.top >= 0 && dialog.bottom <= innerHeight };
        });
        assert.deepEqual(question, { inside: true, inWindow: true }, "question");
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }
});

// What a save left out, the filter of those rows and a row's tooltip, and rows that share an
// address, in the languages with the longest texts. A tooltip is the system's own window, which a
// screenshot of the page does not hold: the pictures draw its text where it would appear.
describe("screenshots of what a save did not keep", () => {
  const accountRows = [
    ...sample,
    row("InputWord", 1, "ywSpeedCommand", "속도 지령 (double word)"),
    row("InputWord", 3, "ywBitsOfWord3", "비트 48-63"),
    row("IVar", 1, "iTypo", "종류 오타"),
  ];
  const account = {
    path: "/home/user/projects/cell-4/Kestrel_Label_20_Byte.xlsx",
    unplaced: 5,
    unplacedKinds: ["InputByte", "InputWord", "OutputByte", "IVar"],
    notHeld: [
      { kind: "InputByte", index: 4, reason: "noRow" },
      { kind: "InputWord", index: 2, reason: "covered", byKind: "InputWord", byIndex: 1 },
      { kind: "InputWord", index: 3, reason: "folded", byKind: "InputBit", byIndex: 48 },
      { kind: "OutputByte", index: 3, reason: "noRow" },
      { kind: "IVar", index: 1, reason: "unknownKind" },
    ],
  };
  const drawTooltip = async (page, cell) => {
    await cell.hover();
    await page.evaluate(() => {
      const target = document.querySelector("#rows td:hover") || document.querySelector("#rows td");
      const box = target.getBoundingClientRect();
      const tip = document.createElement("div");
      tip.id = "shotTooltip";
      tip.textContent = target.title;
      tip.style.cssText = "position:fixed;z-index:10;max-width:min(420px,90vw);padding:3px 7px;border:1px solid #767676;background:#fff;color:#000;font:12px sans-serif;white-space:pre-line;box-shadow:1px 2px 4px #0004";
      document.body.append(tip);
      const width = tip.getBoundingClientRect().width;
      tip.style.left = Math.max(4, Math.min(box.left + 12, innerWidth - width - 4)) + "px";
      tip.style.top = box.bottom + 4 + "px";
    });
  };
  const coveringWord = { ko: "입력 워드 1", en: "Input word 1", zh: "输入字 1", vi: "Word đầu vào 1" };
  for (const lang of ["ko", "en", "zh", "vi"]) {
    for (const [sizeName, size] of sizes) {
      test(`the status, the filter and a tooltip in ${lang} at ${sizeName}`, async () => {
        const page = await openPage(browser, { lang, size });
        await page.selectOption("#mode", "jsn");
        await openRows(page, [...accountRows, row("InputBit", 3, "Door_Closed_Again", "안전 도어 (중복)")], "/home/user/projects/cell-4/Labels.jsn");
        await page.screenshot({ path: path.join(shots, `account-twice-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "twice");
        await openRows(page, accountRows, "/home/user/projects/cell-4/Labels.jsn");
        await page.click("#save");
        await answer(page, { data: account });
        await page.screenshot({ path: path.join(shots, `account-status-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "status");
        await page.click("#notKeptOnly");
        await page.screenshot({ path: path.join(shots, `account-filter-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "filter");
        const covered = page.locator("#rows tr:not([aria-hidden])").filter({ has: page.locator("td.notKept", { hasText: /^2$/ }) });
        await drawTooltip(page, covered.locator("td").nth(2));
        await page.screenshot({ path: path.join(shots, `account-tooltip-${lang}-${sizeName}.png`) });
        const tip = await page.evaluate(() => {
          const box = document.getElementById("shotTooltip").getBoundingClientRect();
          return { text: document.getElementById("shotTooltip").textContent, inside: box.left >= 0 && box.right <= innerWidth && box.bottom <= innerHeight };
        });
        assert.ok(tip.text.includes(coveringWord[lang]), tip.text);
        assert.equal(tip.inside, true);
        // The check's answer in the same place.
        await page.evaluate(() => document.getElementById("shotTooltip").remove());
        await page.click("#check");
        await answer(page, { data: { checked: true, ...account, path: undefined } });
        await page.screenshot({ path: path.join(shots, `account-check-${lang}-${sizeName}.png`) });
        assert.deepEqual(await page.evaluate(overlaps), { clipped: [], crossing: [] }, "check");
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }
});

describe("layout", () => {
  test("at the minimum size each bar keeps to one line without clipping, the picker at the end, and eight rows show", async () => {
    const many = Array.from({ length: 40 }, (_, n) => row(n % 2 ? "OutputBit" : "InputBit", n, `Label${n}`, `설명 ${n} mô tả`));
    for (const lang of ["ko", "en", "zh", "vi"]) {
      const page = await openPage(browser, { lang, size: minimumSize });
      await openRows(page, many, "/home/user/cell 4/io-map.xlsx");
      const layout = await page.evaluate(() => {
        const box = element => element.getBoundingClientRect();
        const bars = [...document.querySelectorAll("header, .tools, footer")].filter(bar => !bar.closest("dialog"));
        const controls = bars.flatMap(bar => [...bar.children]);
        const header = document.querySelector("header");
        const picker = box(document.getElementById("language"));
        const shown = element => getComputedStyle(element).position !== "absolute" && !element.hidden;
        const lines = bar => new Set([...bar.children].filter(shown).map(e => Math.round(box(e).top + box(e).height / 2))).size;
        const main = document.querySelector("main");
        const top = box(main).top + main.querySelector("thead").offsetHeight;
        const bottom = box(main).top + main.clientHeight;
        const rows = [...document.querySelectorAll("#rows tr:not([aria-hidden])")].filter(r => box(r).top >= top - 0.5 && box(r).bottom <= bottom + 0.5);
        // A caption cut short by its button's width: its text runs past the box.
        const cut = [...document.querySelectorAll("header button, body > .tools button")].filter(b => {
          const range = document.createRange();
          range.selectNodeContents(b);
          return range.getBoundingClientRect().width > b.clientWidth - 12;
        }).map(b => b.id);
        return {
          pageOverflow: document.documentElement.scrollWidth - innerWidth,
          barsOverflow: bars.map(bar => bar.scrollWidth - bar.clientWidth),
          outside: controls.filter(c => box(c).left < 0 || box(c).right > innerWidth + 0.5).map(c => c.id || c.tagName),
          lines: bars.map(lines),
          pickerAtEnd: box(header).right - picker.right,
          footerBottom: innerHeight - box(document.querySelector("footer")).bottom,
          rows: rows.length,
          cut,
        };
      });
      assert.equal(layout.pageOverflow, 0, lang);
      assert.deepEqual(layout.barsOverflow, [0, 0, 0], lang);
      assert.deepEqual(layout.outside, [], lang);
      assert.deepEqual(layout.lines, [1, 1, 1], `${lang}: header, tools and footer each on one line`);
      assert.ok(layout.rows >= 8, `${lang}: ${layout.rows} rows in full view`);
      assert.deepEqual(layout.cut, [], `${lang}: the buttons' captions fit`);
      assert.ok(Math.abs(layout.pickerAtEnd - 8) < 1, `${lang}: picker at the far end (${layout.pickerAtEnd})`);
      assert.ok(Math.abs(layout.footerBottom) < 1, lang);
      await page.close();
    }
  });

  test("the header row stays visible while the rows scroll, and the footer stays at the bottom", async () => {
    const page = await openPage(browser);
    const many = Array.from({ length: 3000 }, (_, n) => row("OutputBit", n, `Lamp${n}`, `램프 ${n}`));
    await openRows(page, many);
    const scrollTo = top => page.evaluate(async top => {
      const main = document.querySelector("main");
      main.scrollTop = top;
      await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const head = document.querySelector("main th").getBoundingClientRect();
      const hit = document.elementFromPoint(head.left + 4, head.top + head.height / 2);
      const first = [...document.querySelectorAll("#rows tr:not([aria-hidden])")]
        .find(tr => tr.getBoundingClientRect().bottom > head.bottom + 1);
      return {
        headAtTop: head.top - main.getBoundingClientRect().top,
        headVisible: hit.closest("th") !== null,
        firstVisible: first ? Number(first.cells[2].textContent) : -1,
        footer: innerHeight - document.querySelector("footer").getBoundingClientRect().bottom,
      };
    }, top);
    for (const top of [5000, 40000, 86000, 1200]) {
      const seen = await scrollTo(top);
      assert.equal(seen.headAtTop, 0, `at ${top}`);
      assert.equal(seen.headVisible, true, `at ${top}`);
      assert.equal(seen.footer, 0, `at ${top}`);
      // The visible rows are the ones at that scroll position.
      const rowHeight = await page.evaluate(() => document.querySelector("#rows tr:not([aria-hidden])").getBoundingClientRect().height);
      assert.ok(Math.abs(seen.firstVisible - Math.floor(top / rowHeight)) <= 1, `at ${top}: row ${seen.firstVisible}`);
    }
    // The scroll height covers every row.
    const { scrollHeight, expected } = await page.evaluate(() => ({
      scrollHeight: document.querySelector("main").scrollHeight,
      expected: 3000 * document.querySelector("#rows tr:not([aria-hidden])").getBoundingClientRect().height,
    }));
    assert.ok(Math.abs(scrollHeight - expected) < 60, `${scrollHeight} for ${expected}`);
    await page.close();
  });

  test("scrolling keeps the focus and a pending edit in a field", async () => {
    const page = await openPage(browser);
    await openRows(page, Array.from({ length: 2000 }, (_, n) => row("InputBit", n, `Label${n}`)));
    const field = page.locator("#rows tr:not([aria-hidden])").nth(2).locator("input:not([type=checkbox])").first();
    await field.fill("Edited");
    // A little scrolling keeps the row and its focus.
    await page.mouse.move(400, 300);
    await page.mouse.wheel(0, 200);
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => document.activeElement.value), "Edited");
    // Scrolling far away drops the row; its edit is committed, not lost.
    await page.evaluate(async () => {
      document.querySelector("main").scrollTop = 30000;
      await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
    assert.deepEqual(await page.evaluate(() => [current.rows[2].label, current.history.length]), ["Edited", 1]);
    await page.click("#undo");
    assert.equal(await page.evaluate(() => current.rows[2].label), "Label2");
    await page.close();
  });

  test("tabbing through the fields walks on past the rendered rows", async () => {
    const page = await openPage(browser);
    await openRows(page, Array.from({ length: 1000 }, (_, n) => row("InputBit", n, `Label${n}`)));
    await page.locator("#rows tr:not([aria-hidden]) input[type=checkbox]").first().focus();
    for (let n = 0; n < 3 * 150; n++) await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      const tr = element.closest("#rows tr");
      return tr ? Number(tr.cells[2].textContent) : element.tagName;
    });
    assert.equal(focused, 150);
    await page.close();
  });

  // Each Tab cycle passes every control once and nothing else: no stop on the document itself,
  // where no focus shows.
  test("Tab and Shift+Tab go round the page and round the dialog, every stop showing its focus", async () => {
    const page = await openPage(browser);
    await openRows(page, Array.from({ length: 3 }, (_, n) => row("InputBit", n, `Label${n}`)));
    const stop = () => page.evaluate(() => {
      const element = document.activeElement;
      const tr = element.closest("tbody tr[aria-rowindex]");
      const name = element.id || (tr ? `${tr.closest("tbody").id}${tr.getAttribute("aria-rowindex")}:${element.type || "text"}` : element.dataset.sort || element.tagName);
      return [name, getComputedStyle(element).outlineStyle];
    });
    const cycle = async (key, steps) => {
      const seen = [];
      for (let n = 0; n < steps; n++) {
        await page.keyboard.press(key);
        seen.push(await stop());
      }
      return seen;
    };
    await page.focus("#mode");
    const pageStops = ["open", "save", "format", "language", "find", "all", "none", "standard", "check", "kind", "index", "label", "desc",
      ...[2, 3, 4].flatMap(n => [`rows${n}:checkbox`, `rows${n}:text`, `rows${n}:text`]), "mode"];
    const forward = await cycle("Tab", pageStops.length * 2);
    assert.deepEqual(forward.map(([name]) => name), [...pageStops, ...pageStops]);
    assert.deepEqual(forward.filter(([, outline]) => outline !== "solid"), []);
    const backward = await cycle("Shift+Tab", pageStops.length);
    assert.deepEqual(backward.map(([name]) => name), ["mode", ...pageStops.slice(0, -1)].reverse());

    await page.click("#standard");
    await page.keyboard.press("Shift+Tab");
    assert.equal((await stop())[0], "cancel");
    const dialogStops = ["changes2:checkbox", "changes2:text", "changes3:checkbox", "changes3:text", "changes4:checkbox", "changes4:text", "apply", "cancel"];
    const inDialog = await cycle("Tab", dialogStops.length * 2);
    assert.deepEqual(inDialog.map(([name]) => name), [...dialogStops, ...dialogStops]);
    assert.deepEqual(inDialog.filter(([, outline]) => outline !== "solid"), []);
    assert.deepEqual((await cycle("Shift+Tab", 2)).map(([name]) => name), ["apply", "changes4:text"]);
    await page.close();
  });

  test("Tab round a windowed table: past the last row to the top, and Shift+Tab from the top to the last row", async () => {
    const page = await openPage(browser);
    await openRows(page, Array.from({ length: 3000 }, (_, n) => row("InputBit", n, `Label${n}`)));
    await page.focus("#mode");
    await page.keyboard.press("Shift+Tab");
    const where = () => page.evaluate(() => {
      const element = document.activeElement;
      const tr = element.closest("#rows tr");
      return tr ? [Number(tr.cells[2].textContent), element.dataset.field || element.type] : element.id;
    });
    assert.deepEqual(await where(), [2999, "desc"]);
    await page.keyboard.press("Tab");
    assert.equal(await where(), "mode");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    assert.deepEqual(await where(), [2999, "label"]);
    await page.close();
  });

  test("the offer after a failed save stays one whole button beside the error, in a small window too", async () => {
    for (const [lang, size] of [["vi", minimumSize], ["ko", minimumSize], ["vi", defaultSize]]) {
      const page = await openPage(browser, { lang, size });
      await openRows(page, sample, "/home/user/cell 4/io-map.xlsx");
      await page.click("#save");
      await answer(page, { error: 'Read-only file system (os error 30) at path "/media/usb/out/.tmpigWKW3"', path: "/media/usb/out/Labels.jsn" });
      const seen = await page.evaluate(() => {
        const button = document.getElementById("statusAction");
        const box = button.getBoundingClientRect();
        const footer = document.querySelector("footer");
        return { height: box.height, inside: box.left >= 0 && box.right <= innerWidth, cut: button.scrollWidth > button.clientWidth + 1, overflow: footer.scrollWidth - footer.clientWidth };
      });
      assert.ok(seen.height < 30, `${lang} ${size.width}: one line (${seen.height} px)`);
      assert.deepEqual([seen.inside, seen.cut, seen.overflow], [true, false, 0], `${lang} ${size.width}`);
      await page.screenshot({ path: path.join(shots, `save-failed-${lang}-${size.width}x${size.height}.png`) });
      await page.close();
    }
  });

  test("a long path never widens the footer: cut to one line at rest in a small window, in full in a wide one or in an error", async () => {
    const long = "/home/user/" + "very_long_folder_name_without_spaces".repeat(8) + "/Labels.jsn";
    const footer = page => page.evaluate(() => {
      const element = document.querySelector("footer");
      const status = document.getElementById("status");
      return { overflow: element.scrollWidth - element.clientWidth, height: element.getBoundingClientRect().height, tooltip: status.title, text: status.textContent };
    });
    const small = await openPage(browser, { size: minimumSize });
    await openRows(small, sample, long);
    let seen = await footer(small);
    assert.equal(seen.overflow, 0);
    assert.ok(seen.height < 30, `one line at rest (${seen.height} px)`);
    assert.equal(seen.tooltip, "준비됨 · " + long);
    await small.click("#open");
    await answer(small, { error: "Some failure in " + long });
    seen = await footer(small);
    assert.equal(seen.overflow, 0);
    assert.ok(seen.height > 40, `an error wraps (${seen.height} px)`);
    await small.close();
    const wide = await openPage(browser, { size: { width: 970, height: 650 } });
    await openRows(wide, sample, long);
    seen = await footer(wide);
    assert.equal(seen.overflow, 0);
    assert.ok(seen.height > 40, `the path wrapped (${seen.height} px)`);
    await wide.close();
  });

  test("the dialog stays within the window and its table scrolls", async () => {
    const page = await openPage(browser, { size: minimumSize });
    await openRows(page, sample);
    await page.click("#standard");
    const dialog = await page.evaluate(() => {
      const box = document.getElementById("preview").getBoundingClientRect();
      const scroller = document.querySelector("#preview .scroll");
      const buttons = [...document.querySelectorAll("#apply, #cancel")].map(b => b.getBoundingClientRect());
      return {
        width: box.width, height: box.height, scrolls: scroller.scrollHeight > scroller.clientHeight,
        buttonsInside: buttons.every(b => b.bottom <= box.bottom && b.top >= box.top),
      };
    });
    assert.ok(dialog.width <= minimumSize.width * 0.9 + 1);
    assert.ok(dialog.height <= minimumSize.height * 0.8 + 1);
    assert.equal(dialog.scrolls, true);
    assert.equal(dialog.buttonsInside, true);
    await page.close();
  });

  // The same checks as in WebKitGTK (webkit.test.mjs), so both engines are held to one layout.
  for (const [sizeName, size] of sizes) {
    for (const input of [{ count: 2 }, { count: 11000 }, { count: 11000, toEnd: true }]) {
      test(`${input.count} proposals${input.toEnd ? " scrolled to the end" : ""} at ${sizeName}: rows of real height inside the dialog`, async () => {
        const page = await openPage(browser, { size });
        const seen = await page.evaluate(previewGeometry, input);
        await page.screenshot({ path: path.join(shots, `preview-${input.count}${input.toEnd ? "-end" : ""}-${sizeName}.png`) });
        checkPreview(seen, input);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  }
});

describe("accessibility", () => {
  test("every control has an accessible name", async () => {
    for (const lang of ["ko", "en"]) {
      const page = await openPage(browser, { lang });
      await openRows(page, sample);
      const session = await page.context().newCDPSession(page);
      const controls = async () => {
        const { nodes } = await session.send("Accessibility.getFullAXTree");
        return nodes.filter(node => !node.ignored && ["button", "checkbox", "combobox", "textbox", "ComboBoxSelect"]
          .includes(node.role && node.role.value));
      };
      const unnamed = list => list.filter(node => !(node.name && node.name.value && node.name.value.trim()))
        .map(node => node.role.value);
      const whole = await controls();
      assert.ok(whole.length > 50, `${lang}: ${whole.length} controls`);
      assert.deepEqual(unnamed(whole), [], lang);
      // With the preview open, the rest of the page is inert and the dialog's controls count.
      await page.click("#standard");
      const dialog = await controls();
      const names = dialog.map(node => node.name.value);
      assert.ok(names.includes(lang === "ko" ? "적용" : "Apply") && names.includes(lang === "ko" ? "새 이름" : "New name"), lang);
      assert.deepEqual(unnamed(dialog), [], lang);
      await page.close();
    }
  });
});

describe("content security policy", () => {
  test("nothing outside the page is loaded, and images only as data addresses", async () => {
    const page = await openPage(browser);
    // Chromium reports the refused loads as failed requests; none may be answered.
    const answered = [];
    page.on("response", response => answered.push(response.url()));
    const failures = [];
    page.on("requestfailed", request => failures.push(request.failure().errorText));
    const violations = await page.evaluate(async () => {
      const seen = [];
      document.addEventListener("securitypolicyviolation", event => seen.push(event.violatedDirective));
      const image = new Image();
      image.src = "http://127.0.0.1:9/x.png";
      document.body.append(image);
      const script = document.createElement("script");
      script.src = "http://127.0.0.1:9/x.js";
      document.body.append(script);
      const fetched = await fetch("http://127.0.0.1:9/x").then(() => "fetched", () => "refused");
      const dataImage = new Image();
      const loaded = new Promise(resolve => {
        dataImage.onload = () => resolve("loaded");
        dataImage.onerror = () => resolve("failed");
      });
      dataImage.src = "data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=";
      await new Promise(resolve => setTimeout(resolve, 200));
      return { seen: [...new Set(seen)].sort(), fetched, data: await loaded };
    });
    assert.deepEqual(violations, { seen: ["connect-src", "img-src", "script-src-elem"], fetched: "refused", data: "loaded" });
    assert.deepEqual(answered.filter(url => url.startsWith("http")), []);
    assert.ok(failures.every(text => text === "csp" || text === "net::ERR_BLOCKED_BY_CSP"), failures.join());
    await page.close();
  });
});
