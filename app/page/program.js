// The label generator's page: one editable label table per conversion direction, the open and
// save requests, sorting, undo and name standardisation.

Object.assign(terms, {
  labels: ["라벨", "Labels", "标签", "Nhãn"],
  include: ["포함", "Include", "包含", "Chọn"],
  type: ["종류", "Type", "类型", "Loại"],
  address: ["주소", "Address", "地址", "Địa chỉ"],
  label: ["라벨명", "Label name", "标签名称", "Tên nhãn"],
  all: ["전체 선택", "Select all", "全选", "Chọn tất cả"],
  none: ["전체 해제", "Clear selection", "取消全选", "Bỏ chọn tất cả"],
  standard: ["변수명 표준화", "Standardize names", "规范变量名", "Chuẩn hóa tên"],
  undo: ["실행 취소", "Undo", "撤销", "Hoàn tác"],
  openJ: ["JSN 열기", "Open JSN", "打开 JSN", "Mở JSN"],
  saveJ: ["JSN 저장", "Save JSN", "保存 JSN", "Lưu JSN"],
  saveX: ["Excel 저장", "Save Excel", "保存 Excel", "Lưu Excel"],
  original: ["기존 이름", "Current name", "当前名称", "Tên hiện tại"],
  proposed: ["새 이름", "New name", "新名称", "Tên mới"],
  apply: ["적용", "Apply", "应用", "Áp dụng"],
  cancel: ["취소", "Cancel", "取消", "Hủy"],
  format: ["라벨 양식", "Label format", "标签格式", "Định dạng nhãn"],
  mode: ["변환 방향", "Conversion direction", "转换方向", "Chiều chuyển đổi"],
  noChanges: ["변경할 이름이 없습니다.", "No names to change.", "没有需要修改的名称。", "Không có tên cần thay đổi."],
  badFile: ["선택한 변환 방향에 맞는 파일을 여세요.", "Open a file for the selected conversion direction.", "请选择与转换方向对应的文件。", "Chọn tệp phù hợp với chiều chuyển đổi."],
}, {
  find: ["라벨 찾기", "Find labels", "查找标签", "Tìm nhãn"],
  findHint: ["이름, 설명, 주소, 종류", "Name, description, address, type", "名称、说明、地址、类型", "Tên, mô tả, địa chỉ, loại"],
  shownOnly: ["검색으로 표시된 행에만 적용됩니다.", "Acts on the rows the search shows only.", "仅作用于搜索显示的行。", "Chỉ áp dụng cho các hàng đang hiển thị theo tìm kiếm."],
  ticked: ["포함 {0}", "ticked {0}", "已包含 {0}", "đã chọn {0}"],
  tooLong: ["긴 이름 {0}", "{0} too long", "过长 {0}", "{0} tên quá dài"],
  reused: ["중복 이름 {0}", "{0} duplicated", "重名 {0}", "{0} tên trùng"],
  longTip: ["{0}자: 한도 {1}자를 넘습니다.", "{0} characters: over the limit of {1}.", "{0} 个字符:超过上限 {1}。", "{0} ký tự: vượt giới hạn {1}."],
  discardTitle: ["저장하지 않은 변경 내용", "Unsaved changes", "未保存的更改", "Thay đổi chưa lưu"],
  discardText: ["이 표의 변경 내용이 저장되지 않았습니다. 변경 내용을 버리고 다른 파일을 열까요?", "This table has changes that are not saved. Discard them and open another file?", "此表有未保存的更改。放弃这些更改并打开另一个文件吗?", "Bảng này có thay đổi chưa được lưu. Bỏ các thay đổi và mở tệp khác?"],
  discard: ["버리기", "Discard", "放弃", "Bỏ thay đổi"],
  unplaced: ["라벨 {0}개는 이 템플릿에 들어갈 행이 없습니다", "{0} labels have no row in this template", "{0} 个标签在此模板中没有对应的行", "{0} nhãn không có hàng trong mẫu này"],
  unplacedOne: ["라벨 {0}개는 이 템플릿에 들어갈 행이 없습니다", "{0} label has no row in this template", "{0} 个标签在此模板中没有对应的行", "{0} nhãn không có hàng trong mẫu này"],
  unplacedKinds: ["{0} ({1})", "{0} ({1})", "{0}({1})", "{0} ({1})"],
  listSeparator: [", ", ", ", "、", ", "],
  reusedTip: ["포함된 다른 행에도 같은 이름이 있습니다.", "Another ticked row has the same name.", "另一已包含的行使用同一名称。", "Một hàng đã chọn khác có cùng tên."],
}, {
  InputBit: ["입력 비트", "Input bit", "输入位", "Bit đầu vào"],
  InputByte: ["입력 바이트", "Input byte", "输入字节", "Byte đầu vào"],
  InputWord: ["입력 워드", "Input word", "输入字", "Word đầu vào"],
  OutputBit: ["출력 비트", "Output bit", "输出位", "Bit đầu ra"],
  OutputByte: ["출력 바이트", "Output byte", "输出字节", "Byte đầu ra"],
  OutputWord: ["출력 워드", "Output word", "输出字", "Word đầu ra"],
  BVar: ["B 변수", "B variable", "B 变量", "Biến B"],
  RVar: ["R 변수", "R variable", "R 变量", "Biến R"],
  DVar: ["D 변수", "D variable", "D 变量", "Biến D"],
  Ad: ["아날로그 입력", "Analog input", "模拟量输入", "Đầu vào tương tự"],
  Da: ["아날로그 출력", "Analog output", "模拟量输出", "Đầu ra tương tự"],
});

function sheet() {
  // sorted: whether the rows are in the order of the last sort (an open brings the host's order).
  // kept: the newest undo batch when the rows were opened or last saved (null for none), so the
  // table is unchanged while that batch is again the newest; typing: a field holds text that
  // differs from its row's committed value.
  return { rows: [], path: "", format: "20_Word", history: [], sort: undefined, ascending: true, sorted: false, kept: null, typing: false };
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
const preview = $("preview");
const find = $("find");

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
  for (const id of ["save", "all", "none", "standard"]) $(id).disabled = empty;
  find.setAttribute("aria-label", tr("find"));
  find.placeholder = tr("findHint");
  const note = filtering() ? tr("shownOnly") : "";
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
function showUnsaved() {
  const title = changed(sheets.xlsx) || changed(sheets.jsn) ? "*" + plainTitle : plainTitle;
  if (document.title !== title) document.title = title;
}

function text(value) {
  return value == null ? "" : String(value);
}

function fieldName(field, row) {
  return tr(field) + " " + text(row.original);
}

// A table body that holds elements only for the rows near the visible part of its scrolling
// area, between two spacer rows standing in for the rest. A full workbook has about eleven
// thousand rows; laying out that many rows of text fields takes seconds, a window of them a few
// milliseconds. The rows beyond each end of the visible part, about a screenful: enough for the
// focus to survive a turn of the mouse wheel, few enough that a sort lays out no more than needed.
const overscan = 20;

function windowedBody(body, scroller, columns, build) {
  const spacer = () => {
    const element = document.createElement("tr");
    element.setAttribute("aria-hidden", "true");
    const cell = document.createElement("td");
    cell.colSpan = columns;
    cell.style.cssText = "height:0;padding:0;border:0";
    element.append(cell);
    element.hidden = true;
    return element;
  };
  const view = { items: [], start: 0, end: 0, elements: [], rowHeight: 29, scroller };
  const above = spacer();
  const below = spacer();
  scroller.style.overflowAnchor = "none";
  const head = body.parentElement.tHead;
  if (head) head.rows[0].setAttribute("aria-rowindex", 1);

  const setSpacer = (element, rows) => {
    element.hidden = rows === 0;
    element.firstChild.style.height = rows * view.rowHeight + "px";
  };

  const range = () => {
    const offset = scroller.scrollTop - (head ? head.offsetHeight : 0);
    const first = Math.max(0, Math.floor(offset / view.rowHeight));
    const visible = Math.ceil(scroller.clientHeight / view.rowHeight) + 1;
    const start = Math.max(0, Math.min(first, view.items.length - visible) - overscan);
    return [start, Math.min(view.items.length, first + visible + overscan)];
  };

  const measure = () => {
    const rendered = view.elements;
    if (rendered.length < 2) return false;
    const top = rendered[0].getBoundingClientRect().top;
    const bottom = rendered[rendered.length - 1].getBoundingClientRect().bottom;
    const height = (bottom - top) / rendered.length;
    if (!(height > 0) || Math.abs(height - view.rowHeight) < 0.01) return false;
    view.rowHeight = height;
    return true;
  };

  // Only a window of the rows is in the document, so assistive technology is told where each
  // row stands in the whole table (the header row is row 1).
  const make = (item, at) => {
    const element = build(item);
    element.setAttribute("aria-rowindex", at + 2);
    return element;
  };
  const makeRange = (from, to) => view.items.slice(from, to).map((item, at) => make(item, from + at));

  const fill = () => {
    [view.start, view.end] = range();
    body.parentElement.setAttribute("aria-rowcount", view.items.length + 1);
    view.elements = makeRange(view.start, view.end);
    setSpacer(above, view.start);
    setSpacer(below, view.items.length - view.end);
    body.replaceChildren(above, ...view.elements, below);
  };

  // Rebuilds every displayed row from the items.
  view.show = items => {
    view.items = items;
    fill();
    if (measure()) fill();
  };

  // Moves the window after scrolling, keeping the rows that stay (and the focus inside them).
  view.update = () => {
    const [start, end] = range();
    if (start === view.start && end === view.end) return;
    if (start >= view.end || end <= view.start) {
      const focused = body.contains(document.activeElement) ? document.activeElement : null;
      if (focused) focused.blur();
      fill();
      return;
    }
    const kept = view.elements.slice(Math.max(0, start - view.start), Math.max(0, end - view.start));
    const staying = new Set(kept);
    for (const element of view.elements) {
      if (staying.has(element)) continue;
      // Losing focus commits a field's pending change before its row goes.
      if (element.contains(document.activeElement)) document.activeElement.blur();
      element.remove();
    }
    const before = start < view.start ? makeRange(start, view.start) : [];
    const after = end > view.end ? makeRange(view.end, end) : [];
    above.after(...before);
    below.before(...after);
    view.elements = [...before, ...kept, ...after];
    view.start = start;
    view.end = end;
    setSpacer(above, start);
    setSpacer(below, view.items.length - end);
  };

  // Brings an item's row into view when it is not, and returns its element (nothing when the
  // item is not among the items shown).
  view.reveal = item => {
    const at = view.items.indexOf(item);
    if (at < 0) return null;
    const headHeight = head ? head.offsetHeight : 0;
    const top = headHeight + at * view.rowHeight;
    const bottom = top + view.rowHeight;
    if (top < scroller.scrollTop + headHeight || bottom > scroller.scrollTop + scroller.clientHeight) {
      scroller.scrollTop = Math.max(0, top - headHeight - (scroller.clientHeight - headHeight - view.rowHeight) / 2);
      view.update();
    }
    return view.elements[at - view.start] || null;
  };

  // Whether an item's row lies in the visible part of the scrolling area.
  view.inView = item => {
    const at = view.items.indexOf(item);
    if (at < 0) return false;
    const headHeight = head ? head.offsetHeight : 0;
    const top = headHeight + at * view.rowHeight;
    return top + view.rowHeight > scroller.scrollTop + headHeight && top < scroller.scrollTop + scroller.clientHeight;
  };

  let scheduled = false;
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      view.update();
    });
  };
  scroller.addEventListener("scroll", schedule, { passive: true });
  window.addEventListener("resize", schedule);
  return view;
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

// Names that will not fit the controller: longer than the format's limit, or used by more than one
// ticked row. Only ticked rows are saved, so only they are marked and counted.
let tally = { limit: 20, ticked: 0, long: 0, reused: 0, uses: new Map() };

function countNames() {
  const limit = parseInt(current.format, 10);
  const uses = new Map();
  let ticked = 0;
  let long = 0;
  for (const row of current.rows) {
    if (row.selected !== true) continue;
    ticked++;
    const name = text(row.label);
    if (name.length > limit) long++;
    if (name !== "") uses.set(name, (uses.get(name) || 0) + 1);
  }
  let reused = 0;
  for (const times of uses.values()) if (times > 1) reused += times;
  tally = { limit, ticked, long, reused, uses };
}

function marksOf(row) {
  if (row.selected !== true) return [];
  const name = text(row.label);
  const marks = [];
  if (name.length > tally.limit) marks.push(fill(tr("longTip"), formatNumber(name.length), formatNumber(tally.limit)));
  if (name !== "" && tally.uses.get(name) > 1) marks.push(tr("reusedTip"));
  return marks;
}

function markRow(element, row) {
  const marks = marksOf(row);
  const cell = element.cells[3];
  cell.classList.toggle("marked", marks.length > 0);
  cell.firstChild.title = marks.join("\n");
}

function showTally() {
  const parts = [];
  if (current.rows.length) parts.push(fill(tr("ticked"), formatNumber(tally.ticked)));
  const warnings = [];
  if (tally.long) warnings.push(fill(tr("tooLong"), formatNumber(tally.long)));
  if (tally.reused) warnings.push(fill(tr("reused"), formatNumber(tally.reused)));
  const element = $("tally");
  element.replaceChildren();
  const add = (value, className) => {
    const span = document.createElement("span");
    span.textContent = value;
    if (className) span.className = className;
    element.append(span);
  };
  for (const part of parts) add(part, "");
  for (const warning of warnings) add(warning, "warn");
}

// After an edit that may change which names are marked: the counts and the rows on screen.
function remark() {
  countNames();
  for (const element of table.elements) markRow(element, rowOf.get(element));
  showTally();
}

function filtering() {
  return find.value !== "";
}

// Each row's searchable text in lower case, kept until its name or description changes: typing
// into the find field searches every row again on each key.
const haystacks = new WeakMap();
function haystack(row) {
  const label = text(row.label);
  const desc = text(row.desc);
  let entry = haystacks.get(row);
  if (!entry || entry.label !== label || entry.desc !== desc) {
    // A line break cannot be typed into the find field, so it keeps the two texts apart.
    entry = { label, desc, lower: (label + "\n" + desc + "\n" + text(row.index)).toLowerCase() };
    haystacks.set(row, entry);
  }
  return entry.lower;
}

// The rows the table shows: all of them, or those that hold the searched text in their name,
// description, address or kind.
function displayed() {
  if (!filtering()) return current.rows;
  const needle = find.value.toLowerCase();
  const kinds = new Map();
  const kindMatches = kind => {
    if (!kinds.has(kind)) kinds.set(kind, tr(kind).toLowerCase().includes(needle));
    return kinds.get(kind);
  };
  return current.rows.filter(row => kindMatches(row.kind) || haystack(row).includes(needle));
}

function showSort() {
  for (const button of sortButtons) {
    const th = button.closest("th");
    if (current.sorted && current.sort === button.dataset.sort) th.setAttribute("aria-sort", current.ascending ? "ascending" : "descending");
    else th.removeAttribute("aria-sort");
  }
}

function render() {
  const rows = displayed();
  countNames();
  table.show(rows);
  count = current.rows.length;
  countShown = filtering() ? rows.length : null;
  formatSelect.value = current.format;
  showStatus("ready", current.path);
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
    remark();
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
  const data = await request({ op: "open", ext: direction.openExt, title: tr(direction.open) }, files);
  if (!data) return;
  const rows = Array.isArray(data.rows) ? data.rows : [];
  current.rows = rows.filter(row => row && typeof row === "object").map(row => ({ ...row, selected: true }));
  current.path = text(data.path);
  current.history = [];
  current.kept = null;
  current.typing = false;
  current.sorted = false;
  table.scroller.scrollTop = 0;
  render();
}

async function saveFile() {
  const rows = current.rows.filter(row => row.selected);
  if (!rows.length) {
    showStatus("empty");
    return;
  }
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
  });
  if (!data) return;
  sheet.kept = kept;
  showUnsaved();
  showStatus("saved", text(data.path), { after: () => unplacedNote(data) });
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
    const marks = target.dataset.field === "label" ? marksOf(row) : [];
    const cut = target.scrollWidth > target.clientWidth + 1;
    target.title = (cut ? [target.value, ...marks] : marks).join("\n");
  } else if (target instanceof HTMLTableCellElement) {
    target.title = target.scrollWidth > target.clientWidth + 1 ? target.textContent : "";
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

find.addEventListener("input", () => {
  table.scroller.scrollTop = 0;
  render();
});
find.addEventListener("keydown", event => {
  if (event.key !== "Escape" || !filtering()) return;
  event.preventDefault();
  find.value = "";
  render();
});

$("open").addEventListener("click", () => openFile());
$("save").addEventListener("click", () => saveFile());
$("all").addEventListener("click", () => selectAll(true));
$("none").addEventListener("click", () => selectAll(false));
$("undo").addEventListener("click", () => undo());

document.addEventListener("keydown", event => {
  if (!event.ctrlKey || event.key.toLowerCase() !== "z") return;
  if (event.target instanceof HTMLInputElement || preview.open || discardDialog.open) return;
  event.preventDefault();
  $("undo").click();
});

// Ctrl+O, Ctrl+S and Ctrl+F, as in other desktop programs. A field being edited commits first, so
// a save carries what the user sees.
const shortcuts = { o: "open", s: "save", f: "find" };
document.addEventListener("keydown", event => {
  if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
  const id = shortcuts[event.key.toLowerCase()];
  if (!id) return;
  event.preventDefault();
  if (preview.open || discardDialog.open) return;
  if (id === "find") {
    find.focus();
    find.select();
    return;
  }
  if (locked || $(id).disabled) return;
  const active = document.activeElement;
  if (active && rowsBody.contains(active)) active.blur();
  $(id).click();
});

// Name standardisation.

const prefix = {
  InputBit: "x", InputByte: "xb", InputWord: "xw",
  OutputBit: "y", OutputByte: "yb", OutputWord: "yw",
  BVar: "B_", RVar: "R_", DVar: "D_",
};

const short = [
  ["program", "prog"], ["current", "cur"], ["position", "pos"], ["request", "req"],
  ["complete", "comp"], ["vacuum", "vac"], ["check", "chk"], ["select", "sel"],
  ["calibration", "cali"], ["state", "sts"], ["status", "sts"], ["initial", "init"],
].map(([word, abbreviation]) => [new RegExp(word, "i"), new RegExp(word, "gi"), abbreviation, word]);

// Replaces the words of the short-word table, in table order, in any letter case, each by its
// abbreviation (raised when the word began with a capital A to Z).
function abbreviated(name) {
  if (!asciiOnly.test(name)) {
    for (const [found, pattern, abbreviation] of short) {
      // Most names hold none of the words; a search is much cheaper than a replace with a callback.
      if (!found.test(name)) continue;
      name = name.replace(pattern, match => (/^[A-Z]/.test(match) ? upper(abbreviation) : abbreviation));
    }
    return name;
  }
  // For ASCII text, lower case keeps every character in its place, and finding a lower-case word
  // in it matches exactly what the case-insensitive pattern matches; a full workbook is
  // standardised several times faster without a callback per match.
  let lower = name.toLowerCase();
  for (const [, , abbreviation, word] of short) {
    let at = lower.indexOf(word);
    if (at < 0) continue;
    let result = "";
    let from = 0;
    while (at >= 0) {
      const code = name.charCodeAt(at);
      result += name.slice(from, at) + (code >= 65 && code <= 90 ? upper(abbreviation) : abbreviation);
      from = at + word.length;
      at = lower.indexOf(word, from);
    }
    name = result + name.slice(from);
    lower = name.toLowerCase();
  }
  return name;
}

const asciiOnly = /^[\x00-\x7f]*$/;

function upper(value) {
  return value ? value[0].toUpperCase() + value.slice(1) : value;
}

function oppositePrefix(own) {
  if (own.startsWith("x")) return "y" + own.slice(1);
  if (own.startsWith("y")) return "x" + own.slice(1);
  return "";
}

function normalized(row, limit) {
  const label = text(row.label);
  if (label.trim() === "") return label;
  const own = Object.hasOwn(prefix, row.kind) ? prefix[row.kind] : "";
  let name = label.replace(/[가-힣ㄱ-ㅎㅏ-ㅣ]/g, "").trim();
  const opposite = oppositePrefix(own);
  if (opposite && name.toLowerCase().startsWith(opposite)) name = name.slice(opposite.length);
  if (own && name.toLowerCase().startsWith(own.toLowerCase())) name = name.slice(own.length);
  if (own.endsWith("_")) name = name.replace(/^_+/, "");
  if (limit !== 20 || own.length + name.length <= 20) return own + upper(name);
  name = abbreviated(name);
  name = upper(name);
  if (own.length + name.length > 20) name = name.replace(/tool/gi, "T");
  if (own.length + name.length > 20) name = name.slice(0, 1) + name.slice(1).replace(/[aeiou]/gi, "");
  return own + name.slice(0, 20 - own.length);
}

let proposals = [];

function proposalRow(proposal) {
  const element = document.createElement("tr");
  const include = document.createElement("input");
  include.type = "checkbox";
  // Rows of a long list are rebuilt as it scrolls, so they show the proposal as it now stands.
  include.checked = proposal.on;
  include.setAttribute("aria-label", text(proposal.row.original));
  include.addEventListener("change", () => {
    proposal.on = include.checked;
  });
  const name = document.createElement("input");
  name.value = proposal.name;
  // Enter keeps the name as typed and leaves the dialog open.
  name.addEventListener("keydown", event => {
    if (event.key === "Enter") event.preventDefault();
  });
  name.setAttribute("aria-label", tr("proposed"));
  name.addEventListener("input", () => {
    proposal.name = name.value;
  });
  const cells = [include, text(proposal.row.label), name].map(content => {
    const cell = document.createElement("td");
    cell.append(content);
    return cell;
  });
  element.append(...cells);
  return element;
}

const changes = windowedBody($("changes"), preview.querySelector(".scroll"), 3, proposalRow);

function standardize() {
  const limit = parseInt(current.format, 10);
  proposals = [];
  for (const row of table.items) {
    if (!row.selected) continue;
    const name = normalized(row, limit);
    if (name !== text(row.label)) proposals.push({ row, name, on: true });
  }
  if (!proposals.length) {
    showStatus("noChanges");
    return;
  }
  // The list is filled before the dialog opens, so the dialog's first focus has a proposal to go
  // to; once open, the list is laid out again from its top, wherever it was left last time.
  changes.show(proposals);
  preview.showModal();
  changes.scroller.scrollTop = 0;
  changes.show(proposals);
  const first = changes.elements[0];
  if (first) first.querySelector("input").focus({ preventScroll: true });
}

function applyProposals() {
  const edits = [];
  for (const proposal of proposals) {
    if (!proposal.on) continue;
    edits.push([proposal.row, "label", proposal.row.label]);
    proposal.row.label = proposal.name;
  }
  remember(edits);
  preview.close();
  render();
}

// Tab and Shift+Tab go round within the page, or within the open dialog, instead of stopping on
// the document itself, where nothing shows the focus. The ends of a windowed list are its first
// and last items, which need not be in the document.
function tabStops(scope) {
  const dialog = scope instanceof HTMLDialogElement ? scope : null;
  return [...scope.querySelectorAll("button, select, input")]
    .filter(element => !element.disabled && !element.closest("[inert], [hidden]") && element.closest("dialog") === dialog);
}

function focusItem(list, item, last) {
  const element = list.reveal(item);
  if (!element) return false;
  const fields = element.querySelectorAll("input");
  fields[last ? fields.length - 1 : 0].focus();
  return true;
}

document.addEventListener("keydown", event => {
  if (event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
  const modal = discardDialog.open ? discardDialog : preview.open ? preview : null;
  // The question has no list: its own two buttons only.
  const list = modal === preview ? changes : table;
  const body = modal === preview ? $("changes") : modal ? null : rowsBody;
  const inList = element => body !== null && body.contains(element);
  const stops = tabStops(modal || document.body);
  if (!stops.length) return;
  const active = document.activeElement;
  const inside = stops.includes(active);
  if (!event.shiftKey) {
    if (inside && active !== stops.at(-1)) return;
    if (inList(stops.at(-1)) && list.end < list.items.length) return;
    event.preventDefault();
    if (!(inList(stops[0]) && focusItem(list, list.items[0], false))) stops[0].focus();
  } else {
    if (inside && active !== stops[0]) return;
    if (inList(stops[0]) && list.start > 0) return;
    event.preventDefault();
    if (!(inList(stops.at(-1)) && focusItem(list, list.items.at(-1), true))) stops.at(-1).focus();
  }
});

$("standard").addEventListener("click", () => standardize());
$("apply").addEventListener("click", () => applyProposals());
$("cancel").addEventListener("click", () => preview.close());

drops(openFile);
paintLanguage();
render();
fitColumns();
