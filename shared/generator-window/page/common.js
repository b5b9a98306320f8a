// Shared by every page of the generator window: terms, the status line and the one channel to the host.
// Runs after the language line, in the same script scope as the program script that follows it.

const $ = id => document.getElementById(id);
const host = window.chrome && window.chrome.webview;
const languageCodes = ["ko", "en", "zh", "vi"];
let lang = initialLanguage;

const terms = {
  language: ["언어 선택", "Select language", "选择语言", "Chọn ngôn ngữ"],
  ready: ["준비됨", "Ready", "就绪", "Sẵn sàng"],
  busy: ["처리 중…", "Working…", "处理中…", "Đang xử lý…"],
  failed: ["오류", "Error", "错误", "Lỗi"],
  empty: ["변환할 항목이 없습니다.", "No entries to convert.", "没有可转换的条目。", "Không có mục để chuyển đổi."],
  saved: ["저장 완료", "Saved", "已保存", "Đã lưu"],
  items: ["항목", "Entries", "条目", "Số mục"],
  openX: ["Excel 열기", "Open Excel", "打开 Excel", "Mở Excel"],
  desc: ["설명", "Description", "说明", "Mô tả"],
  "Invalid Labels.jsn": ["로봇 라벨 JSN 파일을 확인하세요.", "Invalid Labels.jsn file.", "请检查 Labels.jsn 文件。", "Hãy kiểm tra tệp Labels.jsn."],
  "Invalid LabelsArray": ["라벨 목록 형식이 올바르지 않습니다.", "Invalid label list.", "标签列表格式无效。", "Danh sách nhãn không hợp lệ."],
  "Invalid nIndex": ["라벨 주소가 올바르지 않습니다.", "Invalid label address.", "标签地址无效。", "Địa chỉ nhãn không hợp lệ."],
  "Missing entries": ["변환할 항목이 없습니다.", "No entries to convert.", "没有可转换的条目。", "Không có mục để chuyển đổi."],
  "Unsupported format": ["지원하지 않는 형식입니다.", "Unsupported format.", "不支持此格式。", "Định dạng không được hỗ trợ."],
  "Invalid label type": ["라벨 종류가 올바르지 않습니다.", "Invalid label type.", "标签类型无效。", "Loại nhãn không hợp lệ."],
  "Invalid label index": ["라벨 인덱스가 올바르지 않습니다.", "Invalid label index.", "标签索引无效。", "Chỉ mục nhãn không hợp lệ."],
  duplicate: ["중복된 라벨 주소", "Duplicate label address", "重复的标签地址", "Địa chỉ nhãn trùng lặp"],
  of: ["{1}개 중 {0}개", "{0} of {1}", "{0} / {1}", "{0} trên {1}"],
  notFound: ["{0} 파일을 찾을 수 없습니다.", "The file {0} was not found.", "找不到文件 {0}。", "Không tìm thấy tệp {0}."],
  denied: ["{0} 파일에 접근할 권한이 없습니다.", "No permission to access {0}.", "没有访问 {0} 的权限。", "Không có quyền truy cập {0}."],
  diskFull: ["디스크가 가득 차서 {0} 파일을 쓸 수 없습니다.", "The disk is full: {0} could not be written.", "磁盘已满,无法写入 {0}。", "Ổ đĩa đã đầy, không thể ghi {0}."],
  device: ["{0}은(는) 파일이 아니라 장치나 파이프입니다.", "{0} is a device or a pipe, not a file.", "{0} 是设备或管道,不是文件。", "{0} là thiết bị hoặc đường ống, không phải tệp."],
  notWorkbook: ["{0} 파일은 Excel 통합 문서가 아닙니다.", "{0} is not an Excel workbook.", "{0} 不是 Excel 工作簿。", "{0} không phải là sổ làm việc Excel."],
  notLabels: ["{0} 파일은 올바른 라벨 파일이 아닙니다.", "{0} is not a valid label file.", "{0} 不是有效的标签文件。", "{0} không phải là tệp nhãn hợp lệ."],
  syntax: ["{0} 라벨 파일의 형식에 오류가 있습니다.", "The label file {0} has a syntax error.", "标签文件 {0} 有语法错误。", "Tệp nhãn {0} có lỗi cú pháp."],
  readOnly: ["{0} 파일은 읽기 전용 파일 시스템에 있어 쓸 수 없습니다.", "{0} is on a read-only file system and cannot be written.", "{0} 位于只读文件系统上,无法写入。", "{0} nằm trên hệ thống tệp chỉ đọc, không thể ghi."],
  inUse: ["다른 프로그램이 {0} 파일을 사용하고 있습니다.", "{0} is in use by another program.", "{0} 正被其他程序使用。", "{0} đang được một chương trình khác sử dụng."],
  isFolder: ["{0}은(는) 파일이 아니라 폴더입니다.", "{0} is a folder, not a file.", "{0} 是文件夹,不是文件。", "{0} là thư mục, không phải tệp."],
  folderNotFound: ["{0} 폴더를 찾을 수 없습니다.", "The folder {0} was not found.", "找不到文件夹 {0}。", "Không tìm thấy thư mục {0}."],
  folderDenied: ["{0} 폴더에 쓸 권한이 없습니다.", "No permission to write in the folder {0}.", "没有在文件夹 {0} 中写入的权限。", "Không có quyền ghi vào thư mục {0}."],
  folderDiskFull: ["디스크가 가득 차서 {0} 폴더에 쓸 수 없습니다.", "The disk is full: nothing can be written in the folder {0}.", "磁盘已满,无法在文件夹 {0} 中写入。", "Ổ đĩa đã đầy, không thể ghi vào thư mục {0}."],
  folderReadOnly: ["{0} 폴더는 읽기 전용이라 쓸 수 없습니다.", "The folder {0} is read-only.", "文件夹 {0} 是只读的,无法写入。", "Thư mục {0} chỉ đọc, không thể ghi."],
  chooseFolder: ["다른 폴더를 선택하세요.", "Choose another folder.", "请选择其他文件夹。", "Hãy chọn thư mục khác."],
  chooseFile: ["다른 파일을 선택하세요.", "Choose another file.", "请选择其他文件。", "Hãy chọn tệp khác."],
  freeSpace: ["디스크 공간을 확보하거나 다른 폴더를 선택하세요.", "Free some disk space or choose another folder.", "请释放磁盘空间或选择其他文件夹。", "Hãy giải phóng dung lượng ổ đĩa hoặc chọn thư mục khác."],
  closeOther: ["다른 프로그램에서 파일을 닫은 뒤 다시 시도하세요.", "Close the file in the other program, then try again.", "请在其他程序中关闭该文件后重试。", "Hãy đóng tệp trong chương trình kia rồi thử lại."],
  chooseWorkbook: ["Excel 통합 문서(.xlsx, .xlsm)를 선택하세요.", "Choose an Excel workbook (.xlsx, .xlsm).", "请选择 Excel 工作簿(.xlsx、.xlsm)。", "Hãy chọn sổ làm việc Excel (.xlsx, .xlsm)."],
  chooseLabels: ["로봇의 라벨 파일(.jsn)을 선택하세요.", "Choose the controller's label file (.jsn).", "请选择控制器的标签文件(.jsn)。", "Hãy chọn tệp nhãn của bộ điều khiển (.jsn)."],
  fixSyntax: ["파일을 고치거나 다른 파일을 선택하세요.", "Correct the file or choose another one.", "请修正该文件或选择其他文件。", "Hãy sửa tệp hoặc chọn tệp khác."],
  saveElsewhere: ["다른 위치에 저장…", "Save elsewhere…", "另存到其他位置…", "Lưu vào chỗ khác…"],
  sentenceGap: [" ", " ", "", " "],
};

// The common failures of a file, told in the page's language ahead of the host's own text, which
// follows unchanged: what befell the chosen file, or its folder when a save could not even make
// its temporary file there (the host's text then ends in that file's path, which the user never
// chose), and what the user can do about it. A system failure ends in "(os error N)", N being the
// C library's error number.
const systemFailure = /\(os error (\d+)\)( at path ".*")?$/;
// On Windows N is the system's own error code instead, and the codes of the two systems collide
// (5 is a denied access there, an input/output error on Linux): the web view tells which system
// the host runs on, as WebView2 gives the page a Windows user agent and WebKitGTK a Linux one.
const hostOnWindows = /\bWindows\b/.test(navigator.userAgent);
const systemReasons = new Map(hostOnWindows ? [
  [5, "denied"], [2, "notFound"], [3, "notFound"], [39, "diskFull"], [112, "diskFull"],
  [19, "readOnly"], [32, "inUse"], [33, "inUse"],
] : [
  [1, "denied"], [13, "denied"], [2, "notFound"], [20, "notFound"], [28, "diskFull"], [122, "diskFull"],
  [30, "readOnly"], [16, "inUse"], [26, "inUse"], [21, "isFolder"],
]);
const textReasons = [
  [/the path names a device or a pipe, not a file/, "device"],
  [/^(ZipError|XmlError|Uft8Error):/, "notWorkbook"],
  [/^Invalid (Labels\.jsn|LabelsArray|nIndex)$/, "notLabels"],
  [/ at line \d+ column \d+$/, "syntax"],
];
// For each reason: the sentence about the file, the one about its folder (when there is one), and
// the advice after an open and after a save.
const failureTexts = {
  notFound: { file: "notFound", folder: "folderNotFound", open: "chooseFile", save: "chooseFolder" },
  denied: { file: "denied", folder: "folderDenied", open: "chooseFile", save: "chooseFolder" },
  diskFull: { file: "diskFull", folder: "folderDiskFull", open: "freeSpace", save: "freeSpace" },
  readOnly: { file: "readOnly", folder: "folderReadOnly", open: "chooseFile", save: "chooseFolder" },
  inUse: { file: "inUse", open: "closeOther", save: "closeOther" },
  isFolder: { file: "isFolder", open: "chooseFile", save: "chooseFolder" },
  device: { file: "device", open: "chooseFile", save: "chooseFolder" },
  notWorkbook: { file: "notWorkbook", open: "chooseWorkbook" },
  notLabels: { file: "notLabels", open: "chooseLabels" },
  syntax: { file: "syntax", open: "fixSyntax" },
};

// A drive's own folder keeps its backslash (D:\), as the root keeps its slash.
function folderOf(path) {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (at < 0) return "";
  return at === 0 || /^[A-Za-z]:$/.test(path.slice(0, at)) ? path.slice(0, at + 1) : path.slice(0, at);
}

// op: "open" or "save", the request that failed.
function fileFailure(error, path, op) {
  if (typeof path !== "string" || path === "") return "";
  const system = systemFailure.exec(error);
  const reason = system ? systemReasons.get(Number(system[1])) : (textReasons.find(([pattern]) => pattern.test(error)) || [])[1];
  if (!reason) return "";
  const texts = failureTexts[reason];
  // The temporary file of a save sits beside the chosen file: its folder is what failed.
  const folder = system && system[2] && texts.folder ? folderOf(path) : "";
  const sentence = folder ? fill(tr(texts.folder), folder) : fill(tr(texts.file), path);
  const advice = texts[op === "save" ? "save" : "open"];
  return advice ? sentence + tr("sentenceGap") + tr(advice) : sentence;
}

const picker = $("language");
let stateMessage = { key: "ready", detail: "" };
let count = 0;
// While the program shows only part of its entries (a search), how many of them are shown.
let countShown = null;
let locked = false;
let pending = null;

// Host error texts are looked up here too, so a text such as "constructor" must not reach the
// object's prototype.
function tr(key) {
  const entry = Object.hasOwn(terms, key) ? terms[key] : null;
  return entry ? entry[languageCodes.indexOf(lang)] : String(key);
}

const numberFormats = new Map();
function formatNumber(value) {
  if (!numberFormats.has(lang)) numberFormats.set(lang, new Intl.NumberFormat(lang));
  return numberFormats.get(lang).format(value);
}

// A term with numbered places: fill("{0} of {1}", 12, 100).
function fill(template, ...values) {
  return template.replace(/\{(\d)\}/g, (_, at) => String(values[at]));
}

const duplicatePattern = /^Duplicate "?(\w+)"?(\[\d+\])$/;

// notes: texts around the detail that depend on the language, worked out again on every paint:
// { before: () => text, after: () => text }, either one or both, each giving "" when it has nothing;
// action, a button shown beside the status (showAction); and warning, true (or a function giving
// true) when the status tells of something the user should look at, though nothing failed.
function showStatus(key, detail = "", notes = {}) {
  detail = detail == null ? "" : String(detail);
  stateMessage = { key, detail, notes };
  let shown = detail;
  if (key === "failed") {
    const duplicate = duplicatePattern.exec(detail);
    shown = duplicate ? tr("duplicate") + " · " + duplicate[1] + duplicate[2] : tr(detail);
  }
  const parts = [tr(key), notes.before ? notes.before() : "", shown, notes.after ? notes.after() : ""];
  const status = $("status");
  status.textContent = parts.filter(part => part !== "").join(" · ");
  // A narrow window may cut the line short; the whole stays at hand.
  status.title = status.textContent;
  const error = key === "failed" || key === "empty";
  status.classList.toggle("error", error);
  const warning = typeof notes.warning === "function" ? notes.warning() : notes.warning === true;
  status.classList.toggle("warning", warning && !error);
  showAction(notes.action);
  showCount();
}

// The button that a status may offer beside it (notes.action: { label: term key, run }).
function showAction(action) {
  let button = $("statusAction");
  if (!action) {
    if (button) button.hidden = true;
    return;
  }
  if (!button) {
    button = document.createElement("button");
    button.id = "statusAction";
    button.addEventListener("click", () => button.run());
    $("status").after(button);
  }
  button.textContent = tr(action.label);
  button.run = action.run;
  button.hidden = false;
}

function showCount() {
  const total = formatNumber(count);
  $("count").textContent = tr("items") + " " + (countShown === null ? total : fill(tr("of"), formatNumber(countShown), total));
}

function paintLanguage() {
  document.documentElement.lang = lang;
  for (const element of document.querySelectorAll("[data-label]")) {
    element.textContent = tr(element.dataset.label);
  }
  picker.setAttribute("aria-label", tr("language"));
  showStatus(stateMessage.key, stateMessage.detail, stateMessage.notes);
}

["Korean", "English", "Simplified Chinese", "Vietnamese"].forEach((name, at) => {
  picker.add(new Option(name, languageCodes[at]));
});
picker.value = lang;
picker.addEventListener("change", () => {
  lang = picker.value;
  // Only remembered for the next start; the page works on whether or not the host stored it.
  try {
    host.postMessage({ op: "language", code: lang });
  } catch {
  }
  paintLanguage();
});

// Statuses that tell of something that went wrong; a later cancel does not bring them back.
const troubleKeys = new Set(["failed", "empty", "badFile"]);

// One request at a time: the host answers in order and the reply carries no identifier.
// options.ready: shows the status for a page at rest, put up instead of an earlier trouble when
// the request is cancelled. options.action: { label, run }, a button beside a failure's status
// that offers the next step; options.onFailure: called once the failure shows.
async function request(message, files, options = {}) {
  if (locked) return undefined;
  locked = true;
  const main = document.querySelector("main");
  main.setAttribute("inert", "");
  const before = stateMessage;
  showStatus("busy");
  let failed = false;
  try {
    const reply = new Promise((resolve, reject) => {
      pending = { resolve, reject };
    });
    if (files) host.postMessageWithAdditionalObjects(message, files);
    else host.postMessage(message);
    const data = await reply;
    if (!data) {
      if (troubleKeys.has(before.key) && options.ready) options.ready();
      else showStatus(before.key, before.detail, before.notes);
    }
    return data;
  } catch (error) {
    const text = error && error.message !== undefined ? error.message : error;
    const path = error && error.path;
    showStatus("failed", text, { before: () => fileFailure(String(text), path, message.op), action: options.action });
    failed = true;
    return undefined;
  } finally {
    pending = null;
    locked = false;
    main.removeAttribute("inert");
    if (failed && options.onFailure) options.onFailure();
  }
}

if (host) {
  host.addEventListener("message", event => {
    if (!pending) return;
    const reply = event.data;
    const error = reply && typeof reply === "object" ? reply.error : undefined;
    if (typeof error === "string" && error !== "") {
      const failure = new Error(error);
      // The file concerned, when the host names one.
      if (typeof reply.path === "string") failure.path = reply.path;
      pending.reject(failure);
    }
    else pending.resolve(reply && typeof reply === "object" ? reply.data : undefined);
  });
}

function drops(open) {
  document.addEventListener("dragover", event => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  });
  document.addEventListener("drop", event => {
    event.preventDefault();
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length === 1) open(files);
  });
}
