// The find field: which rows the table shows while it holds a text.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, tr.
// Uses from table.js: current, table, text, render.
// Defines: find, filtering, haystacks, haystack, displayed, keptInView, keepInView.

const find = $("find");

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
  return current.rows.filter(row => keptInView.has(row) || kindMatches(row.kind) || haystack(row).includes(needle));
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
