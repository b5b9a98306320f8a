// The label table of each conversion direction: its rows and their editing, the undo history and
// whether the table is saved, select all and none, sorting, column widths, and the direction,
// format and language pickers.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, tr, showStatus, stateMessage, picker, locked, count, countShown
// (the last two it sets for the footer).
// Uses from layout.js: windowedBody; from status.js: countNames, marksOf, markRow, showTally,
// remark, countAddresses, rowNotes, showNotKeptButton, readyNotes; from find.js: find, filtering,
// notKeptShown, narrowed, displayed.
// Defines: sheet, sheets, current, historyLimit, directions, modeSelect, formatSelect, rowsBody,
// currentKey, updateTools, remember, unreachable, plainTitle, changed, showUnsaved, fileName, text,
// fieldName, rowPrototype, rowOf, beforeOf, tableRow, table, showSort, render, rowOfEvent,
// selectAll, flashed, undo, showUndone, compareNumbers, compareTexts, sortBy, sortButtons,
// columns, fixedWidths, fitColumns.

function sheet() {
  // sorted: whether the rows are in the order of the last sort (an open brings the host's order).
  // kept: the newest undo batch when the rows were opened or last saved (null for none), so the
  // table is unchanged while that batch is again the newest; typing: a field holds text that
  // differs from its row's committed value. account: what the last save or check of these rows
  // did not keep as labels (accountOf), until the next one or an open; notKeptOnly: whether the
  // table shows only the rows it names.
  return {
    rows: [], path: "", format: "20_Word", history: [], sort: undefined, ascending: true, sorted: false, kept: null, typing: false,
    account: null, notKeptOnly: false,
  };
}

const sheets = { xlsx: sheet(), jsn: sheet() };
let current = sheets.xlsx;
const historyLimit = 100;

const directions = {
  xlsx: { open: "openX", save: "saveJ", accepts: /\.xls[xm]$/i, openExt: "xlsm", saveExt: "jsn", name: () => "Labels.jsn" },
  jsn: { open: "openJ", save: "saveX", accepts: /\.jsn$/i, openExt: "jsn", saveExt: "xlsx", name: s => "Kestrel_Label_" + s.format + ".xlsx" },
};

const modeSelect = $("mode");
const formatSelect = $("format");
const rowsBody = $("rows");

function currentKey() {
  return current === sheets.jsn ? "jsn" : "xlsx";
}

function updateTools() {
  const direction = directions[modeSelect.value] || directions[currentKey()];
  $("open").textContent = tr(direction.open);
  $("save").textContent = tr(direction.save);
  modeSelect.setAttribute("aria-label", tr("mode"));
  formatSelect.setAttribute("aria-label", tr("format"));
  $("undo").disabled = current.history.length === 0;
  const empty = current.rows.length === 0;
  for (const id of ["save", "check", "all", "none", "standard"]) $(id).disabled = empty;
  // A small window shows the check's mark only.
  $("check").setAttribute("aria-label", tr("check"));
  $("check").title = tr("checkTip");
  find.setAttribute("aria-label", tr("find"));
  find.placeholder = tr("findHint");
  const note = filtering() ? tr("shownOnly") : notKeptShown() ? tr("filterOnly") : "";
  for (const id of ["all", "none", "standard"]) $(id).title = note;
  showUnsaved();
}

// An edit is [row, field, value before]; one batch is undone as a whole.
function remember(edits) {
  if (!edits.length) return;
  current.history.push(edits);
  if (current.history.length > historyLimit) {
    const dropped = current.history.splice(0, current.history.length - historyLimit);
    // Undo can no longer lead back to the kept state.
    if (current.kept === null || dropped.includes(current.kept)) current.kept = unreachable;
  }
  updateTools();
}

const unreachable = [];
const plainTitle = "Kestrel Label Generator V2.0 | Quorren";

function changed(sheet) {
  return sheet.typing || (sheet.history.at(-1) || null) !== sheet.kept;
}

// The host shows the page's title as the window's and asks before closing while it starts with *.
// The open file's name leads, as in other desktop programs' windows.
function showUnsaved() {
  const name = fileName(current.path);
  const plain = name ? name + " — " + plainTitle : plainTitle;
  const title = changed(sheets.xlsx) || changed(sheets.jsn) ? "*" + plain : plain;
  if (document.title !== title) document.title = title;
  // "Saved" no longer holds once the table has changed since.
  if ((stateMessage.key === "saved" || stateMessage.key === "checked") && changed(current)) showStatus("ready", current.path, readyNotes());
}

function fileName(path) {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function text(value) {
  return value == null ? "" : String(value);
}

function fieldName(field, row) {
  return tr(field) + " " + text(row.original);
}

// Rows are cloned from one prototype and their events handled on the table body.
const rowPrototype = (() => {
  const element = document.createElement("tr");
  const include = document.createElement("input");
  include.type = "checkbox";
  const label = document.createElement("input");
  label.dataset.field = "label";
  const desc = document.createElement("input");
  desc.dataset.field = "desc";
  for (const content of [include, null, null, label, desc]) {
    const cell = document.createElement("td");
    if (content) cell.append(content);
    element.append(cell);
  }
  element.cells[2].className = "num mono";
  return element;
})();

const rowOf = new WeakMap();
const beforeOf = new WeakMap();

function tableRow(row) {
  const element = rowPrototype.cloneNode(true);
  const [includeCell, kindCell, addressCell, labelCell, descCell] = element.cells;
  const include = includeCell.firstChild;
  include.checked = row.selected === true;
  include.setAttribute("aria-label", text(row.original));
  kindCell.textContent = tr(row.kind);
  addressCell.textContent = text(row.index);
  for (const [cell, field] of [[labelCell, "label"], [descCell, "desc"]]) {
    const input = cell.firstChild;
    input.value = text(row[field]);
    input.setAttribute("aria-label", fieldName(field, row));
    beforeOf.set(input, row[field]);
  }
  rowOf.set(element, row);
  markRow(element, row);
  if (flashed.has(row)) element.classList.add("undone");
  return element;
}

const table = windowedBody(rowsBody, document.querySelector("main"), 5, tableRow);

function showSort() {
  for (const button of sortButtons) {
    const th = button.closest("th");
    if (current.sorted && current.sort === button.dataset.sort) th.setAttribute("aria-sort", current.ascending ? "ascending" : "descending");
    else th.removeAttribute("aria-sort");
  }
}

function render() {
  countAddresses();
  showNotKeptButton();
  const rows = displayed();
  countNames();
  table.show(rows);
  count = current.rows.length;
  countShown = narrowed() ? rows.length : null;
  formatSelect.value = current.format;
  showStatus("ready", current.path, readyNotes());
  showTally();
  showSort();
  updateTools();
}

function rowOfEvent(event) {
  const element = event.target.closest("tr");
  return element ? rowOf.get(element) : undefined;
}

rowsBody.addEventListener("input", event => {
  const field = event.target.dataset.field;
  const row = rowOfEvent(event);
  if (field && row) row[field] = event.target.value;
  if (field === "label" && row) remark();
  if (field && row) {
    current.typing = row[field] !== beforeOf.get(event.target);
    showUnsaved();
  }
});

rowsBody.addEventListener("change", event => {
  const input = event.target;
  const row = rowOfEvent(event);
  if (!row) return;
  if (input.type === "checkbox") {
    remember([[row, "selected", row.selected]]);
    row.selected = input.checked;
    // A row unticked no longer shares its address with the others.
    countAddresses();
    remark();
    if (stateMessage.key === "ready") showStatus("ready", current.path, readyNotes());
    return;
  }
  const field = input.dataset.field;
  if (!field) return;
  const before = beforeOf.get(input);
  current.typing = false;
  if (row[field] !== before) {
    remember([[row, field, before]]);
    beforeOf.set(input, row[field]);
  }
  showUnsaved();
});

picker.addEventListener("change", () => {
  updateTools();
  for (const element of table.elements) {
    const row = rowOf.get(element);
    const cells = element.cells;
    cells[1].textContent = tr(row.kind);
    cells[3].firstChild.setAttribute("aria-label", fieldName("label", row));
    cells[4].firstChild.setAttribute("aria-label", fieldName("desc", row));
    markRow(element, row);
  }
  showTally();
  showNotKeptButton();
  fitColumns();
});

modeSelect.addEventListener("change", () => {
  if (locked) {
    modeSelect.value = currentKey();
    return;
  }
  current = sheets[modeSelect.value] || sheets.xlsx;
  render();
});

formatSelect.addEventListener("change", () => {
  current.format = formatSelect.value;
  remark();
});

function selectAll(selected) {
  const edits = table.items.filter(row => row.selected !== selected).map(row => [row, "selected", row.selected]);
  remember(edits);
  for (const [row] of edits) row.selected = selected;
  render();
}

// Rows that an undo has just changed, highlighted for a moment.
const flashed = new Set();

function undo() {
  const batch = current.history.pop();
  if (!batch) return;
  // Backwards, so a field edited twice in one batch ends at its oldest value.
  for (let at = batch.length - 1; at >= 0; at--) {
    const [row, field, before] = batch[at];
    row[field] = before;
  }
  render();
  showUndone(new Set(batch.map(([row]) => row)));
}

// The user sees what the undo changed: when none of its rows is in view, the table scrolls to the
// first of them.
function showUndone(rows) {
  flashed.clear();
  let first = null;
  let seen = false;
  for (const row of table.items) {
    if (!rows.has(row)) continue;
    first ||= row;
    if (table.inView(row)) {
      seen = true;
      break;
    }
  }
  if (!first) return;
  if (!seen) table.reveal(first);
  for (const row of rows) flashed.add(row);
  for (const element of table.elements) {
    if (flashed.has(rowOf.get(element))) element.classList.add("undone");
  }
  clearTimeout(showUndone.timer);
  showUndone.timer = setTimeout(() => {
    flashed.clear();
    for (const element of rowsBody.querySelectorAll("tr.undone")) element.classList.remove("undone");
  }, 1600);
}

function compareNumbers(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// localeCompare without arguments compares exactly as a collator of the default locale does, and
// engines answer it faster.
function compareTexts(a, b) {
  return a.localeCompare(b);
}

function sortBy(key) {
  current.ascending = current.sort === key ? !current.ascending : true;
  current.sort = key;
  const sign = current.ascending ? 1 : -1;
  // Each row's key is worked out once, not at every comparison.
  const keyed = current.rows.map(row => [key === "index" ? Number(row.index) : text(row[key]), row]);
  const compare = key === "index" ? compareNumbers : compareTexts;
  keyed.sort((a, b) => sign * compare(a[0], b[0]));
  keyed.forEach(([, row], at) => {
    current.rows[at] = row;
  });
  current.sorted = true;
  render();
}

const sortButtons = [...document.querySelectorAll("thead button[data-sort]")];
for (const button of sortButtons) {
  button.addEventListener("click", () => sortBy(button.dataset.sort));
  // The whole header cell sorts, not only its caption.
  const th = button.closest("th");
  th.classList.add("sorts");
  th.addEventListener("click", event => {
    if (event.target === th) button.click();
  });
}

// A text cut off by its cell shows in full as a tooltip, worked out when the pointer reaches it.
rowsBody.addEventListener("mouseover", event => {
  const target = event.target;
  const row = rowOfEvent(event);
  if (!row) return;
  if (target instanceof HTMLInputElement && target.type !== "checkbox") {
    const marks = [...(target.dataset.field === "label" ? marksOf(row) : []), ...rowNotes(row)];
    const cut = target.scrollWidth > target.clientWidth + 1;
    target.title = (cut ? [target.value, ...marks] : marks).join("\n");
  } else if (target instanceof HTMLTableCellElement) {
    // The type and the address also say why the row is marked.
    const notes = target.cellIndex === 1 || target.cellIndex === 2 ? rowNotes(row) : [];
    const cut = target.scrollWidth > target.clientWidth + 1;
    target.title = (cut ? [target.textContent, ...notes] : notes).join("\n");
  }
});

// Fixed column widths, so sorting and scrolling never move a column: the first three fit their
// captions and contents in every language, the label name takes the larger share of the rest.
const columns = document.querySelectorAll("main col");
const fixedWidths = [72, 136, 88];
function fitColumns() {
  const width = table.scroller.clientWidth;
  const rest = Math.max(160, width - fixedWidths.reduce((sum, value) => sum + value, 0));
  const widths = [...fixedWidths, Math.round(rest * 0.56), rest - Math.round(rest * 0.56)];
  widths.forEach((value, at) => {
    columns[at].style.width = value + "px";
  });
}
new ResizeObserver(fitColumns).observe(table.scroller);

$("all").addEventListener("click", () => selectAll(true));
$("none").addEventListener("click", () => selectAll(false));
$("undo").addEventListener("click", () => undo());
