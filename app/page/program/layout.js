// The windowed list that both the label table and the standardisation list are drawn with, and
// Tab and Shift+Tab going round the page or the open dialog.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $.
// Uses from table.js: table, rowsBody; from requests.js: discardDialog; from standard.js:
// preview, changes.
// Defines: overscan, windowedBody, tabStops, focusItem.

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
  // WebKitGTK names Shift+Tab by its X key, ISO_Left_Tab, not "Tab"; the key's code is Tab in
  // every engine.
  if ((event.key !== "Tab" && event.code !== "Tab") || event.ctrlKey || event.altKey || event.metaKey) return;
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
