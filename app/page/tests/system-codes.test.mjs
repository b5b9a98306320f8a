// The sentences before a failure's text on either host system: its "(os error N)" is the code of
// the system the host runs on, which the page tells from the web view's user agent (WebView2's is
// a Windows one), and the two systems' codes collide.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { answer, defaultSize, launch, openRows, pageFile, row, settle, statusText } from "./harness.mjs";

const windowsAgent =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0";
const hostDouble = new URL("./host-double.js", import.meta.url).pathname;

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

// The English page, on a host of either system.
async function openOn(system) {
  const context = await browser.newContext({
    viewport: defaultSize,
    deviceScaleFactor: 1,
    ...(system === "windows" ? { userAgent: windowsAgent } : {}),
  });
  const page = await context.newPage();
  await page.addInitScript({ path: hostDouble });
  await page.goto(pathToFileURL(pageFile("en")).href);
  await page.waitForFunction(() => document.getElementById("status").textContent !== "");
  await settle(page);
  return page;
}

const chooseFile = "Choose another file.";
const chooseFolder = "Choose another folder.";
const freeSpace = "Free some disk space or choose another folder.";
const closeOther = "Close the file in the other program, then try again.";

describe("a failed open's sentence follows the host system's codes", () => {
  const file = "C:\\Users\\cell 4\\Labels.jsn";
  // The host's text; the sentence on a Windows host; the one on a Linux host ("" for none).
  const cases = [
    ["The system cannot find the file specified. (os error 2)", `The file ${file} was not found. ${chooseFile}`, `The file ${file} was not found. ${chooseFile}`],
    ["The system cannot find the path specified. (os error 3)", `The file ${file} was not found. ${chooseFile}`, ""],
    ["Access is denied. (os error 5)", `No permission to access ${file}. ${chooseFile}`, ""],
    ["The process cannot access the file because it is being used by another process. (os error 32)", `${file} is in use by another program. ${closeOther}`, ""],
    ["The process cannot access the file because another process has locked a portion of the file. (os error 33)", `${file} is in use by another program. ${closeOther}`, ""],
    ["There is not enough space on the disk. (os error 112)", `The disk is full: ${file} could not be written. ${freeSpace}`, ""],
    ["The media is write protected. (os error 19)", `${file} is on a read-only file system and cannot be written. ${chooseFile}`, ""],
    // Linux's numbers mean other things on Windows.
    ["Permission denied (os error 13)", "", `No permission to access ${file}. ${chooseFile}`],
    ["No space left on device (os error 28)", "", `The disk is full: ${file} could not be written. ${freeSpace}`],
    ["Is a directory (os error 21)", "", `${file} is a folder, not a file. ${chooseFile}`],
    ["The file exists. (os error 80)", "", ""],
  ];

  for (const [system, at] of [["windows", 1], ["linux", 2]]) {
    test(`on a ${system} host`, async () => {
      const page = await openOn(system);
      for (const entry of cases) {
        const [error, sentence] = [entry[0], entry[at]];
        await page.click("#open");
        await answer(page, { error, path: file });
        assert.equal(await statusText(page), sentence ? `Error · ${sentence} · ${error}` : `Error · ${error}`, `${system}: ${error}`);
      }
      await page.close();
    });
  }
});

test("a failed save on a Windows host names the chosen folder when its temporary file could not be made there", async () => {
  const target = "D:\\out\\Labels.jsn";
  const folder = "D:\\out";
  // The host's text (its path quoted as JSON quotes it), the file saved to, the sentence.
  const cases = [
    ['Access is denied. (os error 5) at path "D:\\\\out\\\\.tmpAbC123"', target, `No permission to write in the folder ${folder}. ${chooseFolder}`],
    ['The system cannot find the path specified. (os error 3) at path "D:\\\\out\\\\.tmpAbC123"', target, `The folder ${folder} was not found. ${chooseFolder}`],
    ['There is not enough space on the disk. (os error 112) at path "D:\\\\out\\\\.tmpAbC123"', target, `The disk is full: nothing can be written in the folder ${folder}. ${freeSpace}`],
    ['The media is write protected. (os error 19) at path "D:\\\\out\\\\.tmpAbC123"', target, `The folder ${folder} is read-only. ${chooseFolder}`],
    // At a drive's top the folder is the drive's own.
    ['Access is denied. (os error 5) at path "E:\\\\.tmpAbC123"', "E:\\Labels.jsn", `No permission to write in the folder E:\\. ${chooseFolder}`],
    // The chosen file itself: held open by another program, or refused at the final move.
    ['failed to persist temporary file: The process cannot access the file because it is being used by another process. (os error 32) at path "D:\\\\out\\\\Labels.jsn"', target, `${target} is in use by another program. ${closeOther}`],
    ["failed to persist temporary file: Access is denied. (os error 5)", target, `No permission to access ${target}. ${chooseFolder}`],
  ];
  const page = await openOn("windows");
  await openRows(page, [row("InputBit", 0, "Start")], "D:\\data\\book.xlsx");
  for (const [error, path, sentence] of cases) {
    await page.click("#save");
    await answer(page, { error, path });
    assert.equal(await statusText(page), `Error · ${sentence} · ${error}`, error);
  }
  await page.close();
});
