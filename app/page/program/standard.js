// Name standardisation: the proposed names and the dialog that shows them before they apply.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, tr, fill, formatNumber, showStatus, picker.
// Uses from layout.js: windowedBody; from table.js: current, table, text, remember, render; from
// find.js: keepInView.
// Defines: preview, prefix, short, abbreviated, asciiOnly, upper, oppositePrefix, normalized,
// proposals, proposalMarks, finalName, markProposals, prefixOf, proposalTips, showProposalMarks,
// showProposalCounts, proposalOfRow, proposalRow, changes, standardize, untickMarked,
// applyProposals.

const preview = $("preview");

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

// A proposal is marked when applying it would hurt: the name keeps nothing but its kind's prefix
// ("예비" becomes "x"), or it equals the name of another ticked row, as the table would stand
// with the ticked proposals applied. The marks are worked out again whenever a tick or a name
// changes.
let proposalMarks = { marked: 0, ticked: 0, uses: new Map() };

function finalName(row, proposalOf) {
  const proposal = proposalOf.get(row);
  return proposal && proposal.on ? proposal.name : text(row.label);
}

function markProposals() {
  const proposalOf = new Map(proposals.map(proposal => [proposal.row, proposal]));
  const uses = new Map();
  for (const row of current.rows) {
    if (row.selected !== true) continue;
    const name = finalName(row, proposalOf);
    if (name !== "") uses.set(name, (uses.get(name) || 0) + 1);
  }
  let marked = 0;
  let ticked = 0;
  for (const proposal of proposals) {
    proposal.bare = proposal.name !== "" && proposal.name === prefixOf(proposal.row);
    proposal.clash = proposal.on && uses.get(proposal.name) > 1;
    if (proposal.on) ticked++;
    if (proposal.on && (proposal.bare || proposal.clash)) marked++;
  }
  proposalMarks = { marked, ticked, uses };
  for (const element of changes.elements) showProposalMarks(element, proposalOfRow.get(element));
  showProposalCounts();
}

function prefixOf(row) {
  return Object.hasOwn(prefix, row.kind) ? prefix[row.kind] : "";
}

function proposalTips(proposal) {
  if (!proposal.on) return [];
  const tips = [];
  if (proposal.bare) tips.push(tr("bareTip"));
  if (proposal.clash) tips.push(tr("clashTip"));
  return tips;
}

function showProposalMarks(element, proposal) {
  const tips = proposalTips(proposal);
  const cell = element.cells[2];
  cell.classList.toggle("marked", tips.length > 0);
  cell.firstChild.title = tips.join("\n");
}

function showProposalCounts() {
  $("proposalCount").textContent = fill(tr("proposalCount"), formatNumber(proposals.length), formatNumber(proposalMarks.ticked));
  const untick = $("untickMarked");
  untick.hidden = proposalMarks.marked === 0;
  untick.textContent = fill(tr("untickMarked"), formatNumber(proposalMarks.marked));
}

const proposalOfRow = new WeakMap();

function proposalRow(proposal) {
  const element = document.createElement("tr");
  const include = document.createElement("input");
  include.type = "checkbox";
  // Rows of a long list are rebuilt as it scrolls, so they show the proposal as it now stands.
  include.checked = proposal.on;
  include.setAttribute("aria-label", text(proposal.row.original));
  include.addEventListener("change", () => {
    proposal.on = include.checked;
    markProposals();
  });
  // Enter on a tick applies, as the dialog's default button does.
  include.addEventListener("keydown", event => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    // A held Enter, such as the one that opened the dialog, applies nothing.
    if (!event.repeat) applyProposals();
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
    markProposals();
  });
  const where = text(tr(proposal.row.kind)) + " " + text(proposal.row.index);
  const cells = [include, text(proposal.row.label), name, where].map(content => {
    const cell = document.createElement("td");
    cell.append(content);
    return cell;
  });
  cells[3].className = "where";
  element.append(...cells);
  proposalOfRow.set(element, proposal);
  showProposalMarks(element, proposal);
  return element;
}

const changes = windowedBody($("changes"), preview.querySelector(".scroll"), 4, proposalRow);

function standardize() {
  const limit = parseInt(current.format, 10);
  proposals = [];
  for (const row of table.items) {
    if (!row.selected) continue;
    const name = normalized(row, limit);
    if (name !== text(row.label)) proposals.push({ row, name, on: true, bare: false, clash: false });
  }
  if (!proposals.length) {
    showStatus("noChanges");
    return;
  }
  markProposals();
  // The list is filled before the dialog opens, so the dialog's first focus has a proposal to go
  // to; once open, the list is laid out again from its top, wherever it was left last time.
  changes.show(proposals);
  preview.showModal();
  changes.scroller.scrollTop = 0;
  changes.show(proposals);
  const first = changes.elements[0];
  if (first) first.querySelector("input").focus({ preventScroll: true });
}

function untickMarked() {
  for (const proposal of proposals) {
    if (proposal.on && (proposal.bare || proposal.clash)) proposal.on = false;
  }
  for (const element of changes.elements) element.cells[0].firstChild.checked = proposalOfRow.get(element).on;
  markProposals();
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
  // Renamed rows stay in view while a search is on, though their new names may not match it.
  keepInView(edits.map(([row]) => row));
  render();
}

$("standard").addEventListener("click", () => standardize());
$("apply").addEventListener("click", () => applyProposals());
$("cancel").addEventListener("click", () => preview.close());
$("untickMarked").addEventListener("click", () => untickMarked());

// The dialog's counts and marks follow a language change.
picker.addEventListener("change", () => {
  if (!preview.open) return;
  for (const element of changes.elements) {
    const proposal = proposalOfRow.get(element);
    element.cells[3].textContent = text(tr(proposal.row.kind)) + " " + text(proposal.row.index);
    showProposalMarks(element, proposal);
  }
  showProposalCounts();
});
