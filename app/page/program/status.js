// The page's own texts in the four languages, and the footer's counts: ticked names and the names
// that will not fit the controller, with the marks on the rows that carry them.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, terms, tr, fill, formatNumber, showStatus, stateMessage.
// Uses from table.js: current, sheets, table, rowOf, text, render; from requests.js: unplacedNote.
// Defines: tally, countNames, marksOf, markRow, showTally, remark, addresses, addressKey,
// countAddresses, twice, reasons, accountOf, accountEntry, entryTip, rowNotes, accountNote,
// notKeptButton, showNotKeptButton, readyNotes.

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
  where: ["종류 · 주소", "Type · address", "类型 · 地址", "Loại · địa chỉ"],
  proposalCount: ["제안 {0}개 · 포함 {1}개", "{0} proposals · {1} ticked", "{0} 个建议 · 已包含 {1} 个", "{0} đề xuất · đã chọn {1}"],
  untickMarked: ["표시된 {0}개 해제", "Untick {0} marked", "取消包含 {0} 个标记项", "Bỏ chọn {0} mục được đánh dấu"],
  bareTip: ["종류의 접두어만 남아 이름의 뜻이 사라집니다.", "Only the kind's prefix is left: the name loses its meaning.", "只剩类型前缀,名称失去含义。", "Chỉ còn tiền tố của loại: tên mất ý nghĩa."],
  clashTip: ["포함된 다른 행이나 제안과 이름이 같습니다.", "The same name as another ticked row or proposal.", "与另一已包含的行或建议同名。", "Trùng tên với một hàng đã chọn hoặc đề xuất khác."],
  check: ["검사", "Check", "检查", "Kiểm tra"],
  checkTip: ["파일을 쓰지 않고, 저장하면 라벨로 남지 않을 라벨을 알려 줍니다 (Ctrl+K)", "Shows which labels a save would not keep as labels, without writing a file (Ctrl+K)", "不写入文件,列出保存后不会保留为标签的标签 (Ctrl+K)", "Cho biết những nhãn nào sẽ không được lưu thành nhãn, mà không ghi tệp (Ctrl+K)"],
  checked: ["검사 완료", "Checked", "检查完成", "Đã kiểm tra"],
  allKept: ["모든 라벨이 라벨로 저장됩니다.", "Every label will be saved as a label.", "所有标签都将作为标签保存。", "Mọi nhãn đều sẽ được lưu thành nhãn."],
  notSaved: ["라벨 {0}개가 라벨로 저장되지 않았습니다:", "{0} labels were not saved as labels:", "{0} 个标签未作为标签保存:", "{0} nhãn không được lưu thành nhãn:"],
  notSavedOne: ["라벨 {0}개가 라벨로 저장되지 않았습니다:", "{0} label was not saved as a label:", "{0} 个标签未作为标签保存:", "{0} nhãn không được lưu thành nhãn:"],
  notKept: ["라벨 {0}개가 라벨로 저장되지 않습니다:", "{0} labels would not be saved as labels:", "{0} 个标签将不会作为标签保存:", "{0} nhãn sẽ không được lưu thành nhãn:"],
  notKeptOne: ["라벨 {0}개가 라벨로 저장되지 않습니다:", "{0} label would not be saved as a label:", "{0} 个标签将不会作为标签保存:", "{0} nhãn sẽ không được lưu thành nhãn:"],
  noRowCount: ["템플릿에 행 없음 {0}개", "{0} with no row in this template", "模板中无对应行 {0} 个", "{0} không có hàng trong mẫu"],
  coveredCount: ["워드의 병합된 행에 포함 {0}개", "{0} in a word's merged rows", "位于字的合并行中 {0} 个", "{0} nằm trong các hàng gộp của word"],
  foldedCount: ["비트 행 설명에 합쳐짐 {0}개", "{0} folded into bit rows' descriptions", "并入位行说明 {0} 个", "{0} gộp vào mô tả hàng bit"],
  unknownCount: ["알 수 없는 종류 {0}개", "{0} of an unknown type", "未知类型 {0} 个", "{0} thuộc loại không xác định"],
  reasonSeparator: [", ", "; ", ";", "; "],
  noRowTip: ["이 템플릿에는 이 라벨의 행이 없어 저장되지 않습니다.", "This template has no row for this label: it is not saved.", "此模板中没有该标签的行,不会保存。", "Mẫu này không có hàng cho nhãn này: nhãn không được lưu."],
  coveredTip: ["{0}의 병합된 행에 포함되어 별도의 라벨로 저장되지 않습니다.", "In the merged rows of {0}: not saved as a label of its own.", "位于{0} 的合并行中,不会作为单独的标签保存。", "Nằm trong các hàng gộp của {0}: không được lưu thành nhãn riêng."],
  foldedTip: ["{0} 행의 설명에 합쳐져 별도의 라벨로 저장되지 않습니다.", "Folded into the description of the row {0}: not saved as a label of its own.", "并入{0} 行的说明,不会作为单独的标签保存。", "Được gộp vào mô tả của hàng {0}: không được lưu thành nhãn riêng."],
  unknownTip: ["알 수 없는 종류({0})라 저장되지 않습니다.", "{0} is not a type the controller knows: the row is not saved.", "{0} 不是控制器已知的类型,不会保存。", "{0} không phải loại mà bộ điều khiển biết: hàng không được lưu."],
  notKeptOnly: ["라벨로 저장 안 됨 {0}", "Not saved as labels: {0}", "未存为标签 {0}", "Không lưu thành nhãn: {0}"],
  filterOnly: ["필터로 표시된 행에만 적용됩니다.", "Acts on the rows the filter shows only.", "仅作用于筛选显示的行。", "Chỉ áp dụng cho các hàng đang hiển thị theo bộ lọc."],
  notKeptOnlyTip: ["라벨로 저장되지 않는 행만 보기", "Show only the rows not saved as labels", "只显示未作为标签保存的行", "Chỉ hiện các hàng không được lưu thành nhãn"],
  allRowsTip: ["모든 행 보기", "Show all rows", "显示所有行", "Hiện mọi hàng"],
  twiceCount: ["주소가 중복된 행 {0}개", "{0} rows share an address", "地址重复的行 {0} 个", "{0} hàng trùng địa chỉ"],
  twiceTip: ["포함된 다른 행과 종류와 주소가 같습니다. 저장하려면 하나를 해제하세요.", "Another ticked row has the same type and address: untick one of them to save.", "另一已包含的行类型和地址相同;取消包含其中一行后才能保存。", "Một hàng đã chọn khác có cùng loại và địa chỉ: hãy bỏ chọn một hàng để lưu."],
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
  const notes = rowNotes(row);
  cell.firstChild.title = [...marks, ...notes].join("\n");
  const address = element.cells[2];
  address.classList.toggle("twice", twice(row));
  address.classList.toggle("notKept", !twice(row) && accountEntry(row) !== undefined);
  address.title = notes.join("\n");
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

// Rows of one kind and address: a label file may hold two, and a workbook, which has one row per
// address, refuses them at the save. Only ticked rows are saved, so only they are counted; the
// marks go as soon as one of them is unticked. Counted on every render: one map of addresses per
// kind, no text made per row.
let addresses = { rows: null, uses: new Map(), repeated: 0 };

function addressKey(kind, index) {
  return text(kind) + "\u0000" + text(index);
}

function countAddresses() {
  const uses = new Map();
  let repeated = 0;
  // A label file takes both; only the table that saves a workbook is looked at.
  const rows = current === sheets.jsn ? current.rows : [];
  for (const row of rows) {
    if (row.selected !== true) continue;
    let ofKind = uses.get(row.kind);
    if (!ofKind) uses.set(row.kind, (ofKind = new Map()));
    const times = (ofKind.get(row.index) || 0) + 1;
    ofKind.set(row.index, times);
    // The first repeat counts both rows, later ones one more each.
    if (times > 1) repeated += times === 2 ? 2 : 1;
  }
  addresses = { rows: current.rows, uses, repeated };
}

function twice(row) {
  if (row.selected !== true || addresses.rows !== current.rows) return false;
  const ofKind = addresses.uses.get(row.kind);
  return ofKind !== undefined && ofKind.get(row.index) > 1;
}

// The ways a save keeps a label out of the labels of the written file, in the order the status
// line counts them, each with its count and row texts.
const reasons = [
  { reason: "noRow", count: "noRowCount", tip: "noRowTip" },
  { reason: "covered", count: "coveredCount", tip: "coveredTip", names: true },
  { reason: "folded", count: "foldedCount", tip: "foldedTip", names: true },
  { reason: "unknownKind", count: "unknownCount", tip: "unknownTip" },
];

// What a save or check reply says was not kept, matched to the rows that were sent: the rows sent
// have distinct addresses (the host refuses others), so kind and index find each one. An entry
// that is not well formed still counts (the host counted it) but marks no row. Nothing when every
// label was kept.
function accountOf(sent, data) {
  const list = Array.isArray(data.notHeld) ? data.notHeld : [];
  const unplaced = Number.isSafeInteger(data.unplaced) && data.unplaced > 0 ? data.unplaced : 0;
  if (!unplaced && !list.length) return null;
  const byAddress = new Map(sent.map(row => [addressKey(row.kind, row.index), row]));
  const rows = new Map();
  const counts = Object.fromEntries(reasons.map(({ reason }) => [reason, 0]));
  const kinds = Object.fromEntries(reasons.map(({ reason }) => [reason, []]));
  for (const entry of list) {
    const known = entry && typeof entry === "object" && reasons.find(({ reason }) => reason === entry.reason);
    if (!known || typeof entry.kind !== "string") continue;
    counts[known.reason]++;
    if (!kinds[known.reason].includes(entry.kind)) kinds[known.reason].push(entry.kind);
    if (known.names && !(typeof entry.byKind === "string" && Number.isSafeInteger(entry.byIndex))) continue;
    const row = byAddress.get(addressKey(entry.kind, entry.index));
    if (row) rows.set(row, entry);
  }
  const listed = reasons.reduce((sum, { reason }) => sum + counts[reason], 0);
  // Rows the host counted but could not list by address are rows of unknown kinds.
  if (unplaced > listed) counts.unknownKind += unplaced - listed;
  const total = Math.max(unplaced, listed);
  // An older reply, counts only: its note is the one it always had.
  const detailed = Array.isArray(data.notHeld);
  return { rows, counts, kinds, total, detailed, data };
}

function accountEntry(row) {
  const account = current.account;
  return account ? account.rows.get(row) : undefined;
}

function entryTip(entry) {
  const known = reasons.find(({ reason }) => reason === entry.reason);
  if (known.names) return fill(tr(known.tip), tr(entry.byKind) + " " + text(entry.byIndex));
  return fill(tr(known.tip), text(entry.kind));
}

// Why a row is marked at its address, in the page's language: worked out when shown.
function rowNotes(row) {
  const notes = [];
  if (twice(row)) notes.push(tr("twiceTip"));
  const entry = accountEntry(row);
  if (entry) notes.push(entryTip(entry));
  return notes;
}

// The status line's note for an account: the count, then each way and its count; the kinds
// without a row, and the unknown kinds, named.
function accountNote(account, lead) {
  if (!account) return "";
  if (!account.detailed) return unplacedNote(account.data);
  const parts = reasons.filter(({ reason }) => account.counts[reason] > 0).map(({ reason, count }) => {
    const part = fill(tr(count), formatNumber(account.counts[reason]));
    const kinds = reason === "noRow" || reason === "unknownKind" ? account.kinds[reason] : [];
    return kinds.length ? fill(tr("unplacedKinds"), part, kinds.map(tr).join(tr("listSeparator"))) : part;
  });
  return fill(tr(account.total === 1 ? lead + "One" : lead), formatNumber(account.total)) + tr("sentenceGap") + parts.join(tr("reasonSeparator"));
}

// The filter of the rows an account names, at the end of the footer while the table has one.
const notKeptButton = document.createElement("button");
notKeptButton.id = "notKeptOnly";
notKeptButton.hidden = true;
notKeptButton.setAttribute("aria-pressed", "false");
document.querySelector("footer .counts").append(notKeptButton);
// Showing these rows or all of them again leaves the save's or the check's note standing.
notKeptButton.addEventListener("click", () => {
  const shown = stateMessage;
  current.notKeptOnly = !current.notKeptOnly;
  table.scroller.scrollTop = 0;
  render();
  if (shown.key === "saved" || shown.key === "checked") showStatus(shown.key, shown.detail, shown.notes);
});

function showNotKeptButton() {
  const rows = current.account ? current.account.rows.size : 0;
  if (!rows) current.notKeptOnly = false;
  notKeptButton.hidden = rows === 0;
  notKeptButton.textContent = fill(tr("notKeptOnly"), formatNumber(rows));
  notKeptButton.setAttribute("aria-pressed", String(current.notKeptOnly === true));
  notKeptButton.title = tr(current.notKeptOnly ? "allRowsTip" : "notKeptOnlyTip");
}

// The notes of a status at rest: how many ticked rows share an address, ahead of the path, which a
// small window cuts short.
function readyNotes() {
  return {
    before: () => (addresses.rows === current.rows && addresses.repeated ? fill(tr("twiceCount"), formatNumber(addresses.repeated)) : ""),
    warning: () => addresses.rows === current.rows && addresses.repeated > 0,
  };
}
