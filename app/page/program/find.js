// The find field, and the filter of the rows a save or check left out: which rows the table shows.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, tr.
// Uses from table.js: current, table, text, render.
// Defines: find, filtering, notKeptShown, narrowed, haystacks, haystack, displayed, keptInView,
// keepInView.

const find = $("find");

function filtering() {
  return find.value !== "";
}

// The rows the last save or check left out, while the table shows only them; null otherwise.
function notKeptShown() {
  return current.notKeptOnly && current.account ? current.account.rows : null;
}

// Whether the table shows only some of its rows.
function narrowed() {
  return filtering() || notKeptShown() !== null;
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
// description, address or kind; of those, only the ones left out, while that filter is on.
function displayed() {
  const only = notKeptShown();
  const rows = only ? current.rows.filter(row => only.has(row)) : current.rows;
  if (!filtering()) return rows;
  const needle = find.value.toLowerCase();
  const kinds = new Map();
  const kindMatches = kind => {
    if (!kinds.has(kind)) kinds.set(kind, tr(kind).toLowerCase().includes(needle));
    return kinds.get(kind);
  };
  return rows.filter(row => keptInView.has(row) || kindMatches(row.kind) || haystack(row).includes(needle));
}

// Rows that stay shown under the present search whether or not they match it (rows just renamed by
// standardisation), until the search is edited.
let keptInView = new Set();
function keepInView(rows) {
  keptInView = new Set(rows);
}

find.addEventListener("input", () => {
  keptInView = new Set();
  table.scroller.scrollTop = 0;
  render();
});
find.addEventListener("keydown", event => {
  if (event.key !== "Escape" || !filtering()) return;
  event.preventDefault();
  find.value = "";
  keptInView = new Set();
  render();
});
