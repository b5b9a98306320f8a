// The page's own texts in the four languages, and the footer's counts: ticked names and the names
// that will not fit the controller, with the marks on the rows that carry them.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, terms, tr, fill, formatNumber.
// Uses from table.js: current, table, rowOf, text.
// Defines: tally, countNames, marksOf, markRow, showTally, remark.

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
