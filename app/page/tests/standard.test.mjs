// Name standardisation: the rule itself and the preview dialog.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { discardChanges, fullTemplate, fullWorkbook, launch, openPage, openRows, row, statusIsError, statusText, tableLabels } from "./harness.mjs";

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openPage(browser);
});
after(() => browser.close());

const normalized = (kind, label, limit) =>
  page.evaluate(([kind, label, limit]) => normalized({ kind, label }, limit), [kind, label, limit]);

describe("normalized", () => {
  const examples = [
    ["InputBit", "XStart", 20, "xStart"],
    ["OutputBit", "xLampRed", 20, "yLampRed"],
    ["InputWord", "ywPosition", 20, "xwPosition"],
    ["BVar", "b__Vacuum_Check", 20, "B_Vacuum_Check"],
    ["OutputBit", "Door Open 램프", 20, "yDoor Open"],
    ["Ad", "temperature sensor", 20, "Temperature sensor"],
    ["DVar", "D_Initial_Position_Offset", 20, "D_Init_Pos_Offset"],
    ["InputBit", "Gripper1VacuumCheckComplete", 20, "xGripper1VacChkComp"],
    ["InputBit", "ToolCheckCalibrationCompleteSignal", 20, "xTChkCaliCompSignal"],
    ["OutputBit", "ToolChangerRequestPositionReached", 20, "yTChngrRqPsRchd"],
    ["InputBit", "Conveyor Belt Forward Motor Overload Alarm", 20, "xCnvyr Blt Frwrd Mtr"],
    ["InputBit", "Conveyor Belt Forward Motor Overload Alarm", 64, "xConveyor Belt Forward Motor Overload Alarm"],
    ["InputBit", "Yellow_Lamp", 20, "xEllow_Lamp"],
    ["InputBit", "x_Start", 20, "x_Start"],
    ["InputBit", "흡착 확인", 20, "x"],
    ["Ad", "흡착 압력", 20, ""],
  ];
  for (const [kind, label, limit, expected] of examples) {
    test(`${kind} ${JSON.stringify(label)} at ${limit} gives ${JSON.stringify(expected)}`, async () => {
      assert.equal(await normalized(kind, label, limit), expected);
    });
  }

  const more = [
    ["an empty label stays as it is", "InputBit", "", 20, ""],
    ["a label of white space stays as it is", "OutputBit", "   ", 20, "   "],
    ["both prefixes go: opposite, then own", "InputBit", "yxStart", 20, "xStart"],
    ["an output-bit label starting with X loses the X", "OutputBit", "Xenon_Lamp", 20, "yEnon_Lamp"],
    ["byte prefixes", "OutputByte", "XBStatus", 20, "ybStatus"],
    ["R_ keeps no leading underscores", "RVar", "__speed", 20, "R_Speed"],
    ["bit prefixes keep leading underscores", "InputBit", "_spare", 20, "x_spare"],
    ["an unknown kind has no prefix", "Gadget", "toolName", 20, "ToolName"],
    ["Da has no prefix", "Da", "valve", 64, "Valve"],
    ["abbreviations inside longer words, capital kept", "DVar", "ProgramStatusChecked", 20, "D_ProgStsChked"],
    ["abbreviations in lower case stay lower", "BVar", "current_program_state", 20, "B_Cur_prog_sts"],
    ["64 never shortens, whatever the length", "InputWord", "a".repeat(80), 64, "xwA" + "a".repeat(79)],
    ["exactly 20 is not shortened", "InputBit", "Abcdefghijklmnopqrs", 20, "xAbcdefghijklmnopqrs"],
    ["Hangul compatibility letters go too", "InputBit", "ㄱStartㅏ", 20, "xStart"],
  ];
  for (const [name, kind, label, limit, expected] of more) {
    test(name, async () => {
      assert.equal(await normalized(kind, label, limit), expected);
    });
  }

  // The short words are replaced without a pattern for ASCII names; the result must be what the
  // case-insensitive patterns give, word after word, for every name.
  test("shortening gives what the word patterns give, for full workbooks and awkward names", async () => {
    const awkward = [
      "currentequest", "CurrentEquestStatusState", "STATUSSTATUSSTATUSSTATUS", "ToolToolToolToolTool1",
      "statestatus_programprogram", "initialINITIALInitialiNITIAL", "selectselectselectselect",
      "CHEC\u212AVacuumPositionRequest", "\u0130nitialPositionRequestX", "\u017FtatusPositionRequest1",
      "Vacuum 흡착 Check Complete Position", "Position__Request__Complete__", "posItionrEquEstcompLete1",
    ];
    const differing = await page.evaluate(names => {
      // The table's words as case-insensitive patterns, applied one after another.
      const reference = name => {
        for (const [, pattern, abbreviation] of short) {
          name = name.replace(pattern, match => (/^[A-Z]/.test(match) ? upper(abbreviation) : abbreviation));
        }
        return name;
      };
      return names.filter(name => abbreviated(name) !== reference(name));
    }, [...awkward, ...fullWorkbook().map(r => r.label), ...fullTemplate().map(r => r.label + "CompleteRequest")]);
    assert.deepEqual(differing, []);
  });

  test("upper raises only the first character", async () => {
    assert.deepEqual(await page.evaluate(() => [upper(""), upper("a"), upper("abc Def"), upper("1st")]), ["", "A", "Abc Def", "1st"]);
  });
});

describe("the preview dialog", () => {
  const rows = [
    row("InputBit", 0, "Start"),
    row("OutputBit", 1, "yLamp"),
    row("DVar", 2, "D_Initial_Position_Offset"),
    row("BVar", 3, "count"),
  ];
  const labels = p => p.evaluate(() => current.rows.map(r => r.label));
  const dialogOpen = p => p.evaluate(() => document.getElementById("preview").open);
  const changeRows = p => p.locator("#changes tr:not([aria-hidden])");

  const fresh = async () => {
    const p = await openPage(browser);
    await openRows(p, rows, "/data/book.xlsx");
    return p;
  };

  test("proposes only included rows whose name changes, and applies them as one undo step", async () => {
    const p = await fresh();
    await p.locator("#rows tr:not([aria-hidden])").nth(3).locator("input[type=checkbox]").uncheck();
    await p.click("#standard");
    assert.equal(await dialogOpen(p), true);
    const shown = await changeRows(p).evaluateAll(trs => trs.map(tr => [
      tr.cells[0].firstChild.checked, tr.cells[0].firstChild.getAttribute("aria-label"),
      tr.cells[1].textContent, tr.cells[2].firstChild.value, tr.cells[2].firstChild.getAttribute("aria-label"),
    ]));
    assert.deepEqual(shown, [
      [true, "InputBit[0]", "Start", "xStart", "새 이름"],
      [true, "DVar[2]", "D_Initial_Position_Offset", "D_Init_Pos_Offset", "새 이름"],
    ]);
    await p.click("#apply");
    assert.equal(await dialogOpen(p), false);
    assert.deepEqual(await labels(p), ["xStart", "yLamp", "D_Init_Pos_Offset", "count"]);
    assert.deepEqual(await tableLabels(p), ["xStart", "yLamp", "D_Init_Pos_Offset", "count"]);
    assert.equal(await statusText(p), "준비됨 · /data/book.xlsx");
    const steps = await p.evaluate(() => current.history.length);
    await p.click("#undo");
    assert.equal(await p.evaluate(() => current.history.length), steps - 1);
    assert.deepEqual(await labels(p), rows.map(r => r.label));
    await p.close();
  });

  test("an unticked proposal changes nothing; an edited one applies as edited", async () => {
    const p = await fresh();
    await p.click("#standard");
    await changeRows(p).nth(0).locator("input[type=checkbox]").uncheck();
    await changeRows(p).nth(1).locator("input:not([type=checkbox])").fill("D_my offset that is far too long");
    await p.click("#apply");
    assert.deepEqual(await labels(p), ["Start", "yLamp", "D_my offset that is far too long", "B_Count"]);
    await p.close();
  });

  test("unticking every proposal records no undo step but still re-renders", async () => {
    const p = await fresh();
    await p.click("#all");
    await p.locator("#rows tr:not([aria-hidden]) input:not([type=checkbox])").first().fill("Begin");
    await p.click("#open");
    // The table has changes: the page asks first.
    await discardChanges(p);
    await p.evaluate(() => window.__host.reply({ error: "Invalid nIndex" }));
    assert.equal(await statusIsError(p), true);
    const steps = await p.evaluate(() => current.history.length);
    await p.click("#standard");
    for (const box of await changeRows(p).locator("input[type=checkbox]").all()) await box.uncheck();
    await p.click("#apply");
    assert.equal(await p.evaluate(() => current.history.length), steps);
    assert.deepEqual(await labels(p), ["Begin", "yLamp", "D_Initial_Position_Offset", "count"]);
    assert.equal(await statusText(p), "준비됨 · /data/book.xlsx");
    await p.close();
  });

  for (const how of ["the cancel button", "Escape"]) {
    test(`${how} closes the dialog and changes nothing`, async () => {
      const p = await fresh();
      await p.click("#standard");
      if (how === "Escape") await p.keyboard.press("Escape");
      else await p.click("#cancel");
      assert.equal(await dialogOpen(p), false);
      assert.deepEqual(await labels(p), rows.map(r => r.label));
      assert.equal(await p.evaluate(() => current.history.length), 0);
      await p.close();
    });
  }

  const nothingToDo = [
    ["no row included", async p => p.click("#none")],
    ["every included row already standard", async p => {
      await p.click("#standard");
      await p.click("#apply");
    }],
  ];
  for (const [name, prepare] of nothingToDo) {
    test(`${name}: the noChanges status and no dialog`, async () => {
      const p = await fresh();
      await prepare(p);
      await p.click("#standard");
      assert.equal(await dialogOpen(p), false);
      assert.equal(await statusText(p), "변경할 이름이 없습니다.");
      assert.equal(await statusIsError(p), false);
      await p.close();
    });
  }

  test("the format's limit applies: 64 only prefixes and capitalises", async () => {
    const p = await fresh();
    await p.selectOption("#format", "64_Word");
    await p.click("#standard");
    const proposed = await changeRows(p).evaluateAll(trs => trs.map(tr => tr.cells[2].firstChild.value));
    assert.deepEqual(proposed, ["xStart", "B_Count"]);
    await p.close();
  });

  test("a long list of proposals keeps unticked and edited entries while it scrolls", async () => {
    const p = await openPage(browser);
    await openRows(p, Array.from({ length: 600 }, (_, n) => row("InputBit", n, `start${n}`)));
    await p.click("#standard");
    await changeRows(p).nth(0).locator("input[type=checkbox]").uncheck();
    await changeRows(p).nth(1).locator("input:not([type=checkbox])").fill("xEdited");
    const scroll = top => p.evaluate(async top => {
      document.querySelector("#preview .scroll").scrollTop = top;
      await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    }, top);
    await scroll(12000);
    assert.equal(await p.locator("#changes tr[aria-rowindex='2']").count(), 0);
    await scroll(0);
    assert.equal(await changeRows(p).nth(0).locator("input[type=checkbox]").isChecked(), false);
    assert.equal(await changeRows(p).nth(1).locator("input:not([type=checkbox])").inputValue(), "xEdited");
    await p.click("#apply");
    const result = await labels(p);
    assert.deepEqual(result.slice(0, 3), ["start0", "xEdited", "xStart2"]);
    assert.equal(result.at(-1), "xStart599");
    await p.close();
  });

  test("two rows may get the same proposed name", async () => {
    const p = await openPage(browser);
    await openRows(p, [row("InputBit", 0, "XStart"), row("InputBit", 1, "start")]);
    await p.click("#standard");
    await p.click("#apply");
    assert.deepEqual(await labels(p), ["xStart", "xStart"]);
    await p.close();
  });
});

describe("the dialog opening, every time", () => {
  // What the user finds on opening: where the focus is and which proposal is at the list's top.
  const opened = p => p.evaluate(() => {
    const scroller = document.querySelector("#preview .scroll");
    const head = scroller.querySelector("th").getBoundingClientRect();
    const first = [...document.querySelectorAll("#changes tr:not([aria-hidden])")].find(tr => tr.getBoundingClientRect().bottom > head.bottom + 1);
    const active = document.activeElement;
    const focusedRow = active.closest("#changes tr");
    return {
      open: document.getElementById("preview").open,
      scrollTop: scroller.scrollTop,
      top: first ? Number(first.getAttribute("aria-rowindex")) - 1 : 0,
      focus: focusedRow ? [Number(focusedRow.getAttribute("aria-rowindex")) - 1, active.type] : active.id || active.tagName,
    };
  });

  test("focus on the first proposal's checkbox and the list at its top, by mouse and by keyboard, with 11,264 proposals", async () => {
    const p = await openPage(browser);
    await openRows(p, fullTemplate());
    const first = { open: true, scrollTop: 0, top: 1, focus: [1, "checkbox"] };
    await p.click("#standard");
    assert.deepEqual(await opened(p), first);
    // Scrolled far down, then closed: the next opening starts at the top again.
    for (const close of ["#cancel", "Escape"]) {
      await p.evaluate(async () => {
        document.querySelector("#preview .scroll").scrollTop = 90000;
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      });
      assert.ok((await opened(p)).top > 1000);
      if (close === "Escape") await p.keyboard.press("Escape");
      else await p.click(close);
      await p.focus("#standard");
      await p.keyboard.press("Enter");
      assert.deepEqual(await opened(p), first, `after ${close}`);
    }
    // The Enter that opened the dialog, held down, applies nothing; a fresh Enter on the focused
    // tick applies, as the Apply button does.
    await p.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", repeat: true, bubbles: true, cancelable: true })));
    assert.equal((await opened(p)).open, true);
    assert.equal(await p.evaluate(() => current.history.length), 0);
    await p.keyboard.press("Enter");
    assert.equal((await opened(p)).open, false);
    assert.equal(await p.evaluate(() => current.history.length), 1);
    await p.close();
  });

  test("Enter in a proposal's name keeps the name as typed and the dialog open", async () => {
    const p = await openPage(browser);
    await openRows(p, [row("InputBit", 0, "start"), row("InputBit", 1, "stop")]);
    await p.click("#standard");
    const name = p.locator("#changes tr:not([aria-hidden])").nth(0).locator("input:not([type=checkbox])");
    await name.fill("xBegin");
    await name.press("Enter");
    assert.equal(await p.evaluate(() => document.getElementById("preview").open), true);
    assert.deepEqual(await p.evaluate(() => proposals.map(proposal => proposal.name)), ["xBegin", "xStop"]);
    await p.click("#apply");
    assert.deepEqual(await p.evaluate(() => current.rows.map(r => r.label)), ["xBegin", "xStop"]);
    await p.close();
  });
});

describe("the dialog tells what it proposes", () => {
  const changeRows = p => p.locator("#changes tr:not([aria-hidden])");
  const rows = [
    row("InputBit", 0, "예비"),
    row("InputBit", 1, "예비 2"),
    row("OutputBit", 2, "Lamp"),
    row("OutputBit", 3, "yLamp"),
    row("InputBit", 4, "Start"),
    row("InputBit", 5, "start"),
    row("DVar", 6, "Offset"),
  ];
  const seen = p => p.evaluate(() => ({
    count: document.getElementById("proposalCount").textContent,
    untick: document.getElementById("untickMarked").hidden ? null : document.getElementById("untickMarked").textContent,
    rows: [...document.querySelectorAll("#changes tr:not([aria-hidden])")].map(tr => [
      tr.cells[1].textContent, tr.cells[2].firstChild.value, tr.cells[3].textContent, tr.cells[2].classList.contains("marked") ? tr.cells[2].firstChild.title : "",
    ]),
  }));

  test("each proposal's kind and address, the counts, and the marks with their reasons, in each language", async () => {
    const texts = {
      ko: { count: "제안 6개 · 포함 6개", untick: "표시된 4개 해제", kinds: ["입력 비트", "출력 비트", "D 변수"], bare: "종류의 접두어만 남아 이름의 뜻이 사라집니다.", clash: "포함된 다른 행이나 제안과 이름이 같습니다.", where: "종류 · 주소" },
      en: { count: "6 proposals · 6 ticked", untick: "Untick 4 marked", kinds: ["Input bit", "Output bit", "D variable"], bare: "Only the kind's prefix is left: the name loses its meaning.", clash: "The same name as another ticked row or proposal.", where: "Type · address" },
      zh: { count: "6 个建议 · 已包含 6 个", untick: "取消包含 4 个标记项", kinds: ["输入位", "输出位", "D 变量"], bare: "只剩类型前缀,名称失去含义。", clash: "与另一已包含的行或建议同名。", where: "类型 · 地址" },
      vi: { count: "6 đề xuất · đã chọn 6", untick: "Bỏ chọn 4 mục được đánh dấu", kinds: ["Bit đầu vào", "Bit đầu ra", "Biến D"], bare: "Chỉ còn tiền tố của loại: tên mất ý nghĩa.", clash: "Trùng tên với một hàng đã chọn hoặc đề xuất khác.", where: "Loại · địa chỉ" },
    };
    for (const [lang, t] of Object.entries(texts)) {
      const p = await openPage(browser, { lang });
      await openRows(p, rows, "/data/book.xlsx");
      await p.click("#standard");
      const [input, output, dvar] = t.kinds;
      assert.deepEqual(await seen(p), {
        count: t.count,
        untick: t.untick,
        rows: [
          // Only the prefix is left.
          ["예비", "x", `${input} 0`, t.bare],
          // "2" still tells the row apart.
          ["예비 2", "x2", `${input} 1`, ""],
          // The same name as a row that keeps its own.
          ["Lamp", "yLamp", `${output} 2`, t.clash],
          // Two proposals that meet.
          ["Start", "xStart", `${input} 4`, t.clash],
          ["start", "xStart", `${input} 5`, t.clash],
          ["Offset", "D_Offset", `${dvar} 6`, ""],
        ],
      }, lang);
      assert.equal(await p.textContent("#preview th:nth-child(4)"), t.where, lang);
      await p.close();
    }
  });

  test("unticking the marked ones in one go clears what they caused; ticks and edits recount", async () => {
    const p = await openPage(browser);
    await openRows(p, rows, "/data/book.xlsx");
    await p.click("#standard");
    // Unticking one of two meeting proposals frees the other.
    await changeRows(p).nth(3).locator("input[type=checkbox]").uncheck();
    let now = await seen(p);
    assert.equal(now.count, "제안 6개 · 포함 5개");
    assert.equal(now.rows[4][3], "");
    assert.equal(now.untick, "표시된 2개 해제");
    await changeRows(p).nth(3).locator("input[type=checkbox]").check();
    // A name edited apart is no longer marked.
    await changeRows(p).nth(4).locator("input:not([type=checkbox])").fill("xStart2");
    now = await seen(p);
    assert.deepEqual([now.rows[3][3], now.rows[4][3]], ["", ""]);
    assert.equal(now.untick, "표시된 2개 해제");
    await p.click("#untickMarked");
    now = await seen(p);
    assert.equal(now.count, "제안 6개 · 포함 4개");
    assert.equal(now.untick, null, "nothing marked is left");
    assert.deepEqual(await changeRows(p).evaluateAll(trs => trs.map(tr => tr.cells[0].firstChild.checked)), [false, true, false, true, true, true]);
    await p.click("#apply");
    assert.deepEqual(await p.evaluate(() => current.rows.map(r => r.label)), ["예비", "x2", "Lamp", "yLamp", "xStart", "xStart2", "D_Offset"]);
    // No name is used twice after the apply.
    assert.deepEqual(await p.evaluate(() => tally.reused), 0);
    await p.close();
  });

  test("Enter on a proposal's tick applies as the Apply button does", async () => {
    const p = await openPage(browser);
    await openRows(p, [row("InputBit", 0, "Start"), row("InputBit", 1, "Stop")], "/data/book.xlsx");
    await p.click("#standard");
    await p.keyboard.press("Space");
    await p.keyboard.press("Tab");
    await p.keyboard.press("Tab");
    assert.equal(await p.evaluate(() => document.activeElement.type), "checkbox");
    await p.keyboard.press("Enter");
    assert.equal(await p.evaluate(() => document.getElementById("preview").open), false);
    assert.deepEqual(await p.evaluate(() => current.rows.map(r => r.label)), ["Start", "xStop"]);
    assert.equal(await p.evaluate(() => current.history.length), 1);
    await p.close();
  });

  test("Shift+Tab and Tab from the first proposal reach the dialog's buttons at once, each stop a visible control", async () => {
    const p = await openPage(browser);
    await openRows(p, rows, "/data/book.xlsx");
    await p.click("#standard");
    const focused = () => p.evaluate(() => {
      const element = document.activeElement;
      const box = element.getBoundingClientRect();
      return { id: element.id || element.type || element.tagName, visible: box.width > 0 && box.height > 0 && element.closest("dialog") !== null };
    });
    assert.deepEqual(await focused(), { id: "checkbox", visible: true });
    const stops = [];
    for (let n = 0; n < 3; n++) {
      await p.keyboard.press("Shift+Tab");
      stops.push(await focused());
    }
    assert.deepEqual(stops, [{ id: "untickMarked", visible: true }, { id: "cancel", visible: true }, { id: "apply", visible: true }]);
    await p.click("#untickMarked");
    await p.locator("#changes input[type=checkbox]").first().focus();
    await p.keyboard.press("Shift+Tab");
    assert.deepEqual(await focused(), { id: "cancel", visible: true }, "no stop for the hidden button");
    await p.keyboard.press("Tab");
    assert.equal((await focused()).id, "checkbox");
    // WebKitGTK reports Shift+Tab by its X key name; the page goes round all the same.
    await p.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "ISO_Left_Tab", code: "Tab", shiftKey: true, bubbles: true, cancelable: true })));
    assert.deepEqual(await focused(), { id: "cancel", visible: true }, "ISO_Left_Tab");
    await p.close();
  });

  test("after Apply under a search, the renamed rows stay in view until the search is edited", async () => {
    const p = await openPage(browser);
    const many = Array.from({ length: 39 }, (_, n) => row("InputBit", n, `예비${n}_Sensor`));
    many.push(row("OutputBit", 0, "Lamp"));
    await openRows(p, many, "/data/book.xlsx");
    await p.fill("#find", "예비");
    assert.equal((await tableLabels(p)).length, 39);
    await p.click("#standard");
    await p.click("#apply");
    const shown = await tableLabels(p);
    assert.equal(shown.length, 39);
    assert.equal(shown[0], "x0_Sensor");
    assert.equal(await p.textContent("#count"), "항목 40개 중 39개");
    // Sorting keeps them too; editing the search ends it.
    await p.click("[data-sort=label]");
    assert.equal((await tableLabels(p)).length, 39);
    await p.fill("#find", "예비1");
    assert.deepEqual(await tableLabels(p), []);
    await p.fill("#find", "");
    assert.equal((await tableLabels(p)).length, 40);
    await p.close();
  });
});
