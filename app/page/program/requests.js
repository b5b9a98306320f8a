// Opening, checking and saving through the host, with the question before unsaved changes are
// dropped.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, tr, fill, formatNumber, request, showStatus, locked.
// Uses from status.js: accountOf, accountNote, readyNotes.
// Uses from table.js: sheets, current (which it switches when a file of the other direction
// opens), currentKey, directions, modeSelect, rowsBody, table, text, changed, unreachable,
// showUnsaved, render.
// Defines: discardDialog, answerDiscard, confirmDiscard, settleDiscard, openFile, saveFile,
// tickedRows, checkFile, takeAccount, showReady, directionOf, unplacedNote.

const discardDialog = $("discard");

// Asks in the page whether to drop the table's unsaved changes; cancel is the default, and
// Escape cancels too. The answer is taken when it is given (a button, or the dialog closing by
// Escape), not from the close event alone: that event runs later, as a task of its own, and may
// come when the question has already been asked again (Cancel, then a drop at once).
let answerDiscard = null;
function confirmDiscard() {
  return new Promise(resolve => {
    answerDiscard = resolve;
    discardDialog.returnValue = "";
    discardDialog.showModal();
    $("discardNo").focus();
  });
}
function settleDiscard(discard) {
  const resolve = answerDiscard;
  answerDiscard = null;
  if (discardDialog.open) discardDialog.close(discard ? "discard" : "");
  if (resolve) resolve(discard);
}
$("discardYes").addEventListener("click", () => settleDiscard(true));
$("discardNo").addEventListener("click", () => settleDiscard(false));
discardDialog.addEventListener("close", () => {
  if (!discardDialog.open) settleDiscard(false);
});

async function openFile(files) {
  if (discardDialog.open) return;
  const direction = directions[modeSelect.value] || directions[currentKey()];
  if (files && !direction.accepts.test(text(files[0] && files[0].name))) {
    showStatus("badFile");
    return;
  }
  // A request in flight drops this one anyway; no question first.
  if (locked) return;
  // A field still being typed in commits first, so its change counts.
  const active = document.activeElement;
  if (active && rowsBody.contains(active)) active.blur();
  if (changed(current) && !(await confirmDiscard())) return;
  const data = await request({ op: "open", ext: direction.openExt, title: tr(direction.open) }, files, { ready: showReady });
  if (!data) return;
  // A file of the other direction's kind typed into the chooser opens in that direction, as one
  // given on the command line does; its table is asked about first when it has unsaved changes.
  const kind = directionOf(text(data.path));
  if (kind && sheets[kind] !== current) {
    if (changed(sheets[kind]) && !(await confirmDiscard())) {
      showReady();
      return;
    }
    modeSelect.value = kind;
    current = sheets[kind];
  }
  const rows = Array.isArray(data.rows) ? data.rows : [];
  current.rows = rows.filter(row => row && typeof row === "object").map(row => ({ ...row, selected: true }));
  current.path = text(data.path);
  current.history = [];
  current.kept = null;
  current.typing = false;
  current.sorted = false;
  current.account = null;
  current.notKeptOnly = false;
  table.scroller.scrollTop = 0;
  render();
}

// The ticked rows, which a save or a check sends; none ticked is told in the status.
function tickedRows() {
  const rows = current.rows.filter(row => row.selected);
  if (!rows.length) showStatus("empty");
  return rows;
}

async function saveFile() {
  const rows = tickedRows();
  if (!rows.length) return;
  const direction = directions[modeSelect.value] || directions[currentKey()];
  // What is saved is the table as it stands now; edits made while the save runs stay unsaved.
  const sheet = current;
  const kept = current.typing ? unreachable : current.history.at(-1) || null;
  const data = await request({
    op: "save",
    ext: direction.saveExt,
    title: tr(direction.save),
    name: direction.name(current),
    format: current.format,
    rows,
  }, undefined, {
    ready: showReady,
    // The table stays as it is; the user picks another place at once.
    action: { label: "saveElsewhere", run: () => saveFile() },
    onFailure: () => $("statusAction").focus(),
  });
  if (!data) return;
  sheet.kept = kept;
  takeAccount(sheet, rows, data);
  showUnsaved();
  const account = sheet.account;
  showStatus("saved", text(data.path), { after: () => accountNote(account, "notSaved"), warning: account !== null });
}

// Asks the host what a save of the ticked rows in the chosen format would not keep as labels,
// without a dialog and without writing anything; the answer shows as a save's does.
async function checkFile() {
  const rows = tickedRows();
  if (!rows.length) return;
  const direction = directions[modeSelect.value] || directions[currentKey()];
  const sheet = current;
  const data = await request({ op: "check", ext: direction.saveExt, format: current.format, rows }, undefined, { ready: showReady });
  if (!data) return;
  takeAccount(sheet, rows, data);
  const account = sheet.account;
  showStatus("checked", "", { after: () => (account ? accountNote(account, "notKept") : tr("allKept")), warning: account !== null });
}

// The account of a reply becomes the table's, marking the rows it names; the filter of those rows
// stays on (showing the new ones) while there are any.
function takeAccount(sheet, sent, data) {
  sheet.account = accountOf(sent, data);
  if (sheet !== current) return;
  render();
}

// The status of a table at rest: ready, with the file it came from.
function showReady() {
  showStatus("ready", current.path, readyNotes());
}

// The direction whose files a path names by its extension, if any.
function directionOf(path) {
  return Object.keys(directions).find(key => directions[key].accepts.test(path));
}

// A template without a row for some labels still saves the others; the reply says how many were
// left out and of which kinds.
function unplacedNote(data) {
  const unplaced = data.unplaced;
  if (!Number.isSafeInteger(unplaced) || unplaced <= 0) return "";
  const note = fill(tr(unplaced === 1 ? "unplacedOne" : "unplaced"), formatNumber(unplaced));
  const kinds = Array.isArray(data.unplacedKinds) ? data.unplacedKinds.filter(kind => typeof kind === "string" && kind !== "") : [];
  return kinds.length ? fill(tr("unplacedKinds"), note, kinds.map(tr).join(tr("listSeparator"))) : note;
}

$("open").addEventListener("click", () => openFile());
$("save").addEventListener("click", () => saveFile());
$("check").addEventListener("click", () => checkFile());
