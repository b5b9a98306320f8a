// The page's first paint, once every other file of the program script has run.
//
// One file of the program script: app/src/app/CMakeLists.txt joins the files in its order into
// one script, which shares one scope with the common script.
// Uses from the common script: drops, paintLanguage.
// Uses from requests.js: openFile; from table.js: render, fitColumns.

drops(openFile);
paintLanguage();
render();
fitColumns();
