// Loads the page exactly as the application assembles it into Debian's Chromium, with a stand-in
// for the host's bridge that records every posted message and lets a test answer it.
//
// Environment (CTest sets it):
//   KESTREL_PAGE_HTML  the Korean page the build wrote
//   KESTREL_PAGE_TOOL  the tool that writes the page for another language: TOOL LANG OUT
//   KESTREL_TEST_OUT   folder for the pages of other languages, screenshots and figures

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

// Opens rows through the open button, as if the host had read a file at path.
export async function openRows(page, rows, path = "/home/user/Labels.jsn") {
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
