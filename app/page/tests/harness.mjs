// Loads the page exactly as the application assembles it into Debian's Chromium, with a stand-in
// for the host's bridge that records every posted message and lets a test answer it.
//
// Environment (CTest sets it):
//   KESTREL_PAGE_HTML  the Korean page the build wrote
//   KESTREL_PAGE_TOOL  the tool that writes the page for another language: TOOL LANG OUT
//   KESTREL_TEST_OUT   folder for the pages of other languages, screenshots and figures

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

export const outDir = process.env.KESTREL_TEST_OUT || path.resolve("page-test-output");
export const defaultSize = { width: 970, height: 650 };
export const minimumSize = { width: 550, height: 350 };

function chromiumPath() {
  for (const dir of (process.env.PATH || "").split(":")) {
    const candidate = path.join(dir, "chromium");
    if (fs.existsSync(candidate)) return candidate;
  }
  return "/usr/bin/chromium";
}

const pages = new Map();
export function pageFile(lang = "ko") {
  if (pages.has(lang)) return pages.get(lang);
  let file;
  if (lang === "ko" && process.env.KESTREL_PAGE_HTML) {
    file = process.env.KESTREL_PAGE_HTML;
  } else {
    const tool = process.env.KESTREL_PAGE_TOOL;
    if (!tool) throw new Error("KESTREL_PAGE_TOOL is not set: run the tests through ctest");
    fs.mkdirSync(outDir, { recursive: true });
    file = path.join(outDir, `kestrel-page-${lang}.html`);
    // Test files run side by side: write under a name of our own, then move it into place.
    const partial = `${file}.${process.pid}`;
    execFileSync(tool, [lang, partial], { stdio: "inherit" });
    fs.renameSync(partial, file);
  }
  if (!fs.existsSync(file)) throw new Error(`no assembled page at ${file}`);
  pages.set(lang, file);
  return file;
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: [
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

const hostDouble = new URL("./host-double.js", import.meta.url).pathname;

export async function openPage(browser, { lang = "ko", size = defaultSize } = {}) {
  const context = await browser.newContext({ viewport: size, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", error => problems.push(error.message));
  page.on("console", message => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.problems = problems;
  await page.addInitScript({ path: hostDouble });
  await page.goto(pathToFileURL(pageFile(lang)).href);
  await page.waitForFunction(() => document.getElementById("status").textContent !== "");
  return page;
}

export const posted = page => page.evaluate(() => window.__host.posted);
export const lastPosted = async page => (await posted(page)).at(-1);
export const reply = (page, value) => page.evaluate(value => window.__host.reply(value), value);
export const statusText = page => page.locator("#status").textContent();
export const countText = page => page.locator("#count").textContent();

// Lets the page's promise chain run after a reply.
export const settle = page => page.evaluate(() => new Promise(resolve => setTimeout(resolve, 0)));

export async function answer(page, value) {
  await reply(page, value);
  await settle(page);
}

// Answers the question before opening over unsaved changes with "discard", and waits until the
// page has posted the request it held back: the dialog's close event, which lets the request go,
// runs as a task of its own after the click.
export async function discardChanges(page) {
  const sent = await page.evaluate(() => window.__host.posted.length);
  await page.click("#discardYes");
  await page.waitForFunction(sent => window.__host.posted.length > sent, sent);
}

// Edits the first shown row's label count times, to v1 ... v<count>, each a step of its own.
export async function editFirstLabel(page, count) {
  await page.evaluate(count => {
    const field = document.querySelector("#rows tr:not([aria-hidden]) input:not([type=checkbox])");
    for (let n = 1; n <= count; n++) {
      field.value = `v${n}`;
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
    }
  }, count);
}

// Opens rows through the open button, as if the host had read a file at path (by default a file
// of the kind the direction opens).
export async function openRows(page, rows, path) {
  if (path === undefined) {
    path = (await page.evaluate(() => document.getElementById("mode").value)) === "jsn" ? "/home/user/Labels.jsn" : "/home/user/io-map.xlsx";
  }
  await page.click("#open");
  await answer(page, { data: { rows, path } });
}

export async function dropFiles(page, names) {
  await page.evaluate(names => {
    const transfer = new DataTransfer();
    for (const name of names) transfer.items.add(new File(["x"], name));
    const over = new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true });
    document.body.dispatchEvent(over);
    const drop = new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true });
    document.body.dispatchEvent(drop);
  }, names);
  await settle(page);
}

export function row(kind, index, label, desc = "", original = `${kind}[${index}]`) {
  return { kind, index, label, desc, original };
}

export const tableLabels = page =>
  page.$$eval("#rows tr:not([aria-hidden])", rows => rows.map(row => row.cells[3].firstChild.value));
export const tableIndexes = page =>
  page.$$eval("#rows tr:not([aria-hidden])", rows => rows.map(row => Number(row.cells[2].textContent)));

// A fully filled workbook, about as many rows as the largest template holds.
export function fullWorkbook() {
  const words = ["Gripper", "Vacuum", "Check", "Complete", "Conveyor", "Door", "Lamp", "Position", "Request", "Tool", "Clamp", "Motor"];
  const rows = [];
  const add = (kind, total) => {
    for (let index = 0; index < total; index++) {
      const label = `${words[index % words.length]}${index}${words[(index * 7) % words.length]}${words[(index * 5 + 3) % words.length]}`;
      rows.push(row(kind, index, label, `${kind} ${index} 설명 description`));
    }
  };
  add("InputBit", 4096);
  add("OutputBit", 4096);
  add("InputByte", 256);
  add("OutputByte", 256);
  add("InputWord", 256);
  add("OutputWord", 256);
  add("BVar", 600);
  add("RVar", 600);
  add("DVar", 600);
  return rows;
}

export const statusIsError = page => page.locator("#status").evaluate(element => element.classList.contains("error"));

// Runs inside the page, in either engine: opens `count` rows that all get a proposal, opens the
// preview and reports where its parts are drawn; with toEnd, after scrolling the list to its end.
// Rows are "shown" when their box overlaps the part of the list below its sticky header.
export async function previewGeometry({ count, toEnd }) {
  const $ = id => document.getElementById(id);
  const frames = () => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const box = element => {
    const { top, bottom, left, right } = element.getBoundingClientRect();
    return { top, bottom, left, right };
  };
  $("open").click();
  const rows = Array.from({ length: count }, (_, n) => ({ kind: "InputBit", index: n, label: `start${n}`, desc: "", original: `InputBit[${n}]` }));
  window.__host.reply({ data: { rows, path: "/data/Labels.jsn" } });
  await new Promise(resolve => setTimeout(resolve, 0));
  $("standard").click();
  await frames();
  const scroller = $("preview").querySelector(".scroll");
  if (toEnd) {
    scroller.scrollTop = scroller.scrollHeight;
    await frames();
  }
  const outer = box(scroller);
  // The header cells, not the header row, are the sticky part.
  const list = { top: box(scroller.querySelector("th")).bottom, bottom: outer.top + scroller.clientHeight, left: outer.left, right: outer.right };
  const shown = [...$("changes").querySelectorAll("tr:not([aria-hidden])")]
    .map(element => ({ row: Number(element.getAttribute("aria-rowindex")) - 1, ...box(element), name: element.cells[2].firstChild.value }))
    .filter(row => row.bottom > list.top && row.top < list.bottom);
  return {
    window: { width: innerWidth, height: innerHeight },
    dialog: box($("preview")),
    list,
    shown,
    buttons: [box($("apply")), box($("cancel"))],
    errors: window.__errors,
  };
}

// What the user must see of the preview, whatever the engine: the dialog inside the window, its
// buttons inside the dialog, rows of real height that fill the list (or all fit in it, when few),
// and at the end of a long list its last proposal.
export function checkPreview(seen, { count, toEnd }) {
  const within = (inner, outer, what) =>
    assert.ok(inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5 && inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5,
      `${what} ${JSON.stringify(inner)} lies outside ${JSON.stringify(outer)}`);
  assert.deepEqual(seen.errors, []);
  within(seen.dialog, { top: 0, bottom: seen.window.height, left: 0, right: seen.window.width }, "the dialog");
  for (const button of seen.buttons) within(button, seen.dialog, "a button");
  within(seen.list, seen.dialog, "the list");
  assert.ok(seen.list.bottom - seen.list.top >= 25, `the list has room for a row: ${JSON.stringify(seen.list)}`);
  for (const row of seen.shown) assert.ok(row.bottom - row.top >= 20, `row ${row.row} is ${row.bottom - row.top} px high`);
  const rows = seen.shown.map(row => row.row);
  const names = seen.shown.map(row => row.name);
  if (seen.shown.length === count) {
    // Few proposals: every one fully in view, in order.
    assert.deepEqual(rows, Array.from({ length: count }, (_, n) => n + 1));
    assert.deepEqual(names, Array.from({ length: count }, (_, n) => `xStart${n}`));
    for (const row of seen.shown) within(row, seen.list, `row ${row.row}`);
    return;
  }
  assert.ok(seen.shown.length > 0, "no proposal row in view");
  assert.equal(seen.shown[0].top <= seen.list.top + 0.5, true, "the rows start at the header");
  assert.equal(seen.shown.at(-1).bottom >= seen.list.bottom - 0.5, true, "the rows reach the bottom of the list");
  for (let at = 1; at < rows.length; at++) assert.equal(rows[at], rows[at - 1] + 1, `rows in order: ${rows}`);
  assert.equal(names[0], `xStart${rows[0] - 1}`);
  if (toEnd) {
    assert.equal(rows.at(-1), count);
    within(seen.shown.at(-1), seen.list, "the last row");
  } else {
    assert.equal(rows[0], 1);
  }
}

// Every slot of the word-numbered template filled: 11,264 labels, input and output bits at the
// addresses of its four I/O sheets and 256 variables of each kind. The names are unique and at
// most 20 characters long, so a test plants whatever marks it looks for.
export function fullTemplate() {
  const words = ["Gripper", "Vacuum", "Check", "Conveyor", "Door", "Lamp", "Position", "Request", "Tool", "Clamp", "Motor"];
  const rows = [];
  const add = (kind, tag, indexes) => {
    for (const index of indexes) rows.push(row(kind, index, `${tag}${index}${words[index % words.length]}`, `${kind} ${index} 설명`));
  };
  const span = (from, to) => Array.from({ length: to - from }, (_, n) => from + n);
  const bits = [...span(0, 128), ...span(512, 2560), ...span(6656, 8704), ...span(12800, 13824)];
  add("InputBit", "In", bits);
  add("OutputBit", "Out", bits);
  add("BVar", "B", span(0, 256));
  add("RVar", "R", span(0, 256));
  add("DVar", "D", span(0, 256));
  return rows;
}

export const tallyText = page => page.locator("#tally").evaluate(element => [...element.children].map(part => part.textContent));
export const shownCount = page => page.evaluate(() => table.items.length);
