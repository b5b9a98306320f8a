// The keys of a desktop program: Ctrl+Z for the table's undo, or for the typing in a text field;
// Escape in a table's field to put its text back; Ctrl+O, Ctrl+S, Ctrl+K (check) and Ctrl+F;
// Ctrl+Q and Ctrl+W to close the window.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, locked.
// Uses from table.js: rowsBody, beforeOf; from find.js: find; from requests.js: discardDialog;
// from standard.js: preview.
// Defines: shortcuts, typedSteps, typedValue, lastInputType, caretKeys, isTextField, undoTyping.

document.addEventListener("keydown", event => {
  if (!event.ctrlKey || event.key.toLowerCase() !== "z") return;
  if (event.target instanceof HTMLInputElement || preview.open || discardDialog.open) return;
  event.preventDefault();
  $("undo").click();
});

// Ctrl+O, Ctrl+S and Ctrl+F, as in other desktop programs, and Ctrl+K for the check before a save.
// A field being edited commits first, so a save or a check carries what the user sees.
const shortcuts = { o: "open", s: "save", k: "check", f: "find" };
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

// Undo of the typing in a text field. WebKitGTK leaves Ctrl+Z in a field to the page, so the page
// keeps the field's own steps instead of leaving them to the engine, alike in every engine: a run
// of typed characters, or of deletions, is one step, as in other programs' fields.
const typedSteps = new WeakMap();
const typedValue = new WeakMap();
let lastInputType = "";

function isTextField(element) {
  return element instanceof HTMLInputElement && element.type !== "checkbox";
}

document.addEventListener("focusin", event => {
  if (!isTextField(event.target)) return;
  typedValue.set(event.target, event.target.value);
  lastInputType = "";
});

// Moving the caret ends a run, as in other programs' fields.
const caretKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);
document.addEventListener("keydown", event => {
  if (caretKeys.has(event.key)) lastInputType = "";
}, true);
document.addEventListener("pointerdown", () => {
  lastInputType = "";
}, true);

document.addEventListener("input", event => {
  const field = event.target;
  if (!isTextField(field) || undoTyping.running) return;
  const kind = event.inputType || "";
  const run = kind === lastInputType && (kind === "insertText" || kind.startsWith("delete"));
  lastInputType = kind;
  const before = typedValue.has(field) ? typedValue.get(field) : field.defaultValue;
  typedValue.set(field, field.value);
  if (run || before === field.value) return;
  if (!typedSteps.has(field)) typedSteps.set(field, []);
  typedSteps.get(field).push(before);
}, true);

// Puts a field's text back to value as if the user had typed it, so the page's own handlers follow.
function undoTyping(field, value) {
  undoTyping.running = true;
  try {
    field.value = value;
    typedValue.set(field, value);
    lastInputType = "";
    field.dispatchEvent(new Event("input", { bubbles: true }));
  } finally {
    undoTyping.running = false;
  }
}

document.addEventListener("keydown", event => {
  const field = event.target;
  if (!isTextField(field) || event.altKey || event.metaKey) return;
  if (event.ctrlKey && !event.shiftKey && event.key.toLowerCase() === "z") {
    event.preventDefault();
    const steps = typedSteps.get(field);
    if (steps && steps.length) undoTyping(field, steps.pop());
    return;
  }
  // Escape in a cell of the label table gives back the text the cell had before this edit.
  if (event.key === "Escape" && !event.ctrlKey && rowsBody.contains(field) && beforeOf.has(field)) {
    event.preventDefault();
    const before = beforeOf.get(field);
    const value = before == null ? "" : String(before);
    if (field.value !== value) undoTyping(field, value);
    typedSteps.delete(field);
  }
});

// Ctrl+Q and Ctrl+W close the window as its close button does: the host asks first while there are
// unsaved edits.
document.addEventListener("keydown", event => {
  if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
  const key = event.key.toLowerCase();
  if (key !== "q" && key !== "w") return;
  event.preventDefault();
  window.close();
});
