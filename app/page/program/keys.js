// The keys of a desktop program: Ctrl+Z for the table's undo, Ctrl+O, Ctrl+S and Ctrl+F.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: $, locked.
// Uses from table.js: rowsBody; from find.js: find; from requests.js: discardDialog; from
// standard.js: preview.
// Defines: shortcuts.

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
