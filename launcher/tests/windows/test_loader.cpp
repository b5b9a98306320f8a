// Stands for the WebView2 loader library in the test launchers' payload: a DLL of the same name
// that the stand-in application imports at start, as the application imports the real one, so
// that the stand-in starts only when the launcher has put it beside it.
extern "C" __declspec(dllexport) const char* kestrel_test_loader_name() { return "test loader"; }
