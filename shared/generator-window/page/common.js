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
};

// The common failures of a file, told in the page's language ahead of the host's own text, which
// follows unchanged.
const fileFailures = [
  [/\(os error 2\)$/, "notFound"],
  [/\(os error 13\)$/, "denied"],
  [/\(os error 28\)$/, "diskFull"],
  [/the path names a device or a pipe, not a file/, "device"],
  [/^(ZipError|XmlError|Uft8Error):/, "notWorkbook"],
  [/^Invalid (Labels\.jsn|LabelsArray|nIndex)$/, "notLabels"],
  [/ at line \d+ column \d+$/, "syntax"],
];

function fileFailure(error, path) {
  if (typeof path !== "string" || path === "") return "";
  const found = fileFailures.find(([pattern]) => pattern.test(error));
  return found ? fill(tr(found[1]), path) : "";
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
// { before: () => text, after: () => text }, either one or both, each giving "" when it has nothing.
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
  status.classList.toggle("error", key === "failed" || key === "empty");
  showCount();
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

// One request at a time: the host answers in order and the reply carries no identifier.
async function request(message, files) {
  if (locked) return undefined;
  locked = true;
  const main = document.querySelector("main");
  main.setAttribute("inert", "");
  const before = stateMessage;
  showStatus("busy");
  try {
    const reply = new Promise((resolve, reject) => {
      pending = { resolve, reject };
    });
    if (files) host.postMessageWithAdditionalObjects(message, files);
    else host.postMessage(message);
    const data = await reply;
    if (!data) showStatus(before.key, before.detail, before.notes);
    return data;
  } catch (error) {
    const text = error && error.message !== undefined ? error.message : error;
    const path = error && error.path;
    showStatus("failed", text, { before: () => fileFailure(String(text), path) });
    return undefined;
  } finally {
    pending = null;
    locked = false;
    main.removeAttribute("inert");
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
