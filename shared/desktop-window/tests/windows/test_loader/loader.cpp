// A stand-in for the WebView2 loader library, for the window's tests under Wine (which has no
// WebView2 runtime). Built as WebView2Loader.dll and put beside the program under test, its
// CreateCoreWebView2EnvironmentWithOptions hands back objects that implement the SDK's own
// interfaces. Every call on them is written, in order, one line each, to the file named by
// KESTREL_TEST_WEBVIEW_LOG; the test drives the web view through commands, one JSON object a line,
// that it appends to the file named by KESTREL_TEST_WEBVIEW_COMMANDS:
//   {"do":"message","json":TEXT[,"source":URI][,"objects":[PATH or null, ...]]}
//       a web message from the page (null: an additional object that is not a file)
//   {"do":"navigate","uri":URI}        a navigation starts; the log says whether it was cancelled
//   {"do":"new-window","uri":URI}      the page asks for a new window
//   {"do":"page-close"}                the page's window.close()
//   {"do":"title","text":TEXT}         the page's document title from now on
//   {"do":"wm-close"}                  WM_CLOSE posted to the main window, as its close box does
//   {"do":"fail","what":WHAT}          the next call of that kind fails ("controller": the
//                                      controller's creation completes without one)
// KESTREL_TEST_WEBVIEW_FAIL=environment makes the loader's own call fail, as without a runtime.
#include <windows.h>

#include <WebView2.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview2_stubs.h"

namespace kestrel::test_loader {

namespace {

// The length -1 makes the API count the terminator: "abc" gives size 4 and a string of 3 bytes. An
// empty text gives size 1 and skips the second call, a failed conversion gives 0 and an empty
// result. A null pointer becomes the text "(null)", so an argument left out is visible in the log.
std::string narrow(const wchar_t* text) {
    if (!text) return "(null)";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    // Writes size bytes, one more than the string's length; the last is the zero that lands on the
    // string's own terminator.
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// The length is passed explicitly here, so no terminator is counted and the size is the string's
// length as it stands. Empty text gives size 0 and an empty result.
std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// On success the API returns the length without the terminator, and for a value too long for the
// buffer the size it would need. Unset, empty and too long therefore all come back as an empty
// string, which callers treat as "not given".
std::wstring environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD size = GetEnvironmentVariableW(name, value, 32768);
    return size > 0 && size < 32768 ? std::wstring(value, size) : std::wstring();
}

// The path is looked up once, at the first call; without one, nothing is logged. The file is
// opened and closed for each line, so a test can read what has happened so far while the program
// runs, and the lines stay if the process ends abruptly. Binary mode keeps the line end a single
// \n.
void record(const std::string& line) {
    static const std::wstring path = environment(L"KESTREL_TEST_WEBVIEW_LOG");
    if (path.empty()) return;
    std::ofstream log(path.c_str(), std::ios::binary | std::ios::app);
    log << line << '\n';
}

// Strings handed out through COM out-parameters belong to the caller, who frees them with
// CoTaskMemFree, so they have to come from CoTaskMemAlloc. The extra element holds the terminator,
// which is copied along with the text.
wchar_t* co_text(const std::string& text) {
    const std::wstring value = wide(text);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
    std::copy(value.c_str(), value.c_str() + value.size() + 1, copy);
    return copy;
}

// Work for the UI thread's loop: runs from a thread timer, so only while someone pumps messages.
std::map<UINT_PTR, std::function<void()>>& timers() {
    // Pending work by timer id, filled by later() and emptied by on_timer(). There is no lock: a
    // thread timer's callback runs on the thread that set it, so all scheduling has to stay on
    // that one thread.
    static std::map<UINT_PTR, std::function<void()>> map;
    return map;
}

// Makes the repeating Windows timer fire once. The work is moved out, the timer killed and the
// entry erased before the work runs, because the work may call later() itself: that changes the
// map and may be given the same id again, which a later erase would then remove.
void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = timers().find(id);
    if (found == timers().end()) return;
    std::function<void()> work = std::move(found->second);
    KillTimer(nullptr, id);
    timers().erase(found);
    work();
}

// With no window and id 0, SetTimer picks a fresh id, which becomes the key. The entry is in place
// before the callback can need it, since the callback waits for this thread to pump messages. The
// delay is in milliseconds.
void later(std::function<void()> work, UINT delay = 10) {
    timers()[SetTimer(nullptr, 0, delay, on_timer)] = std::move(work);
}

// Reference counting and interface lookup shared by the fake objects. The count is a plain
// integer, so an object must stay on one thread. The destructor is protected because an object's
// life ends through Release(), not through delete from outside.
template <class Stub>
class Object : public Stub {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Object() = default;
    // The body of each derived QueryInterface: a listed id yields this object with one more
    // reference, an unlisted one yields null and E_NOINTERFACE. The same Stub pointer is returned
    // whichever id matched, so a class may list just the interfaces that lie on its Stub's single
    // line of inheritance.
    HRESULT answer(REFIID riid, void** object, std::initializer_list<const IID*> iids) {
        if (!object) return E_POINTER;
        for (const IID* iid : iids) {
            if (IsEqualIID(riid, *iid)) {
                *object = static_cast<Stub*>(this);
                AddRef();
                return S_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Starts at 1, the reference of whoever called new; that holder must release it or pass it on.
    ULONG references_ = 1;
};

// The additional object that is not a file. It answers to IUnknown alone, so asking it for
// ICoreWebView2File fails with E_NOINTERFACE, which is how a host can tell it from a File.
class Other final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG references_ = 1;
};

// An additional object that stands for a file. Its path is the text from the command, unchecked
// against the disk, so a test can name files that do not exist.
class File final : public Object<StubICoreWebView2File> {
public:
    explicit File(std::string path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2File});
    }
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* value) override {
        record("ICoreWebView2File.get_Path " + path_);
        *value = co_text(path_);
        return S_OK;
    }

private:
    std::string path_;
};

// The collection takes over one reference to each item it is constructed with and gives them up in
// its destructor; whoever builds the list must not release the items again.
class Objects final : public Object<StubICoreWebView2ObjectCollectionView> {
public:
    explicit Objects(std::vector<IUnknown*> items) : items_(std::move(items)) {}
    ~Objects() override {
        for (IUnknown* item : items_) item->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2ObjectCollectionView});
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
        record("ICoreWebView2ObjectCollectionView.get_Count " + std::to_string(items_.size()));
        *value = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
        record("ICoreWebView2ObjectCollectionView.GetValueAtIndex " + std::to_string(index));
        // An index equal to the count is already out of range: with two items, 0 and 1 are valid.
        // The out-parameter is left untouched on this path.
        if (index >= items_.size()) return E_INVALIDARG;
        *value = items_[index];
        (*value)->AddRef();
        return S_OK;
    }

private:
    std::vector<IUnknown*> items_;
};

// Takes over the creator's reference to the collection, so releasing the arguments releases the
// collection and its items, unless the host has kept references of its own.
class MessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs2> {
public:
    MessageArgs(std::string source, std::string json, Objects* objects)
        : source_(std::move(source)), json_(std::move(json)), objects_(objects) {}
    ~MessageArgs() override { objects_->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Handlers are given the first version of the interface; listing the second lets them
        // query for it and reach get_AdditionalObjects.
        return answer(riid, object,
                      {&IID_IUnknown, &IID_ICoreWebView2WebMessageReceivedEventArgs,
                       &IID_ICoreWebView2WebMessageReceivedEventArgs2});
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        record("ICoreWebView2WebMessageReceivedEventArgs.get_Source");
        *value = co_text(source_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        record("ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson");
        *value = co_text(json_);
        return S_OK;
    }
    // The collection is handed out even for a message without objects; its count is then 0.
    HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** value) override {
        record("ICoreWebView2WebMessageReceivedEventArgs2.get_AdditionalObjects");
        objects_->AddRef();
        *value = objects_;
        return S_OK;
    }

private:
    std::string source_;
    std::string json_;
    Objects* objects_;
};

// Carries the host's decision back: the handler calls put_Cancel during Invoke, and
// WebView::navigate reads cancelled() once Invoke returns. A handler that does not call it leaves
// the navigation allowed.
class NavigationArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2NavigationStartingEventArgs});
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        record("ICoreWebView2NavigationStartingEventArgs.get_Uri");
        *value = co_text(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        record("ICoreWebView2NavigationStartingEventArgs.put_Cancel " + std::to_string(value));
        cancel_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        *value = cancel_;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

private:
    std::string uri_;
    BOOL cancel_ = FALSE;
};

// Navigations that were not cancelled succeed here without loading anything, so success is a
// constant.
class NavigationCompletedArgs final : public Object<StubICoreWebView2NavigationCompletedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2NavigationCompletedEventArgs});
    }
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        record("ICoreWebView2NavigationCompletedEventArgs.get_IsSuccess");
        *value = TRUE;
        return S_OK;
    }
};

// The value given to put_Handled goes to the log and is not kept, because no window is opened
// whatever the host answers.
class NewWindowArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2NewWindowRequestedEventArgs});
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        record("ICoreWebView2NewWindowRequestedEventArgs.get_Uri");
        *value = co_text(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        record("ICoreWebView2NewWindowRequestedEventArgs.put_Handled " + std::to_string(value));
        return S_OK;
    }

private:
    std::string uri_;
};

// Setters leave a trace in the log and nothing else; the values have no effect on the fake view.
class Settings final : public Object<StubICoreWebView2Settings3> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Logged, unlike the other objects' lookups, so the log shows when the host asks for a
        // newer settings version.
        record("ICoreWebView2Settings.QueryInterface");
        return answer(
            riid, object,
            {&IID_IUnknown, &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3});
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return put("IsStatusBarEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return put("AreDevToolsEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
        return put("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
        return put("AreBrowserAcceleratorKeysEnabled", value);
    }

private:
    // Switching the developer tools off, for example, logs
    // "ICoreWebView2Settings.put_AreDevToolsEnabled 0".
    HRESULT put(const char* name, BOOL value) {
        record(std::string("ICoreWebView2Settings.put_") + name + " " + std::to_string(value));
        return S_OK;
    }
};

// Keeps the host's event handlers and plays the page's part towards them. NavigateToString starts
// it: the first navigation is reported, then the command file is polled, and each command ends up
// in the matching handler.
class WebView final : public Object<StubICoreWebView2> {
public:
    explicit WebView(HWND parent) : parent_(parent) {}
    ~WebView() override {
        record("WebView destroyed");
        for (IUnknown* handler : handlers_) handler->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2});
    }
    // A new settings object per call; its initial reference passes to the caller.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        record("ICoreWebView2.get_Settings");
        *settings = new Settings;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add("NavigationStarting", navigation_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add("NewWindowRequested", new_window_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return add("WindowCloseRequested", close_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return add("WebMessageReceived", message_, handler, token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return add("NavigationCompleted", completed_, handler, token);
    }
    // The script on one line: its line ends written as \n.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        std::string text = narrow(script);
        // Keeps the log at one entry per line. In "a\nb" the line feed at index 1 becomes two
        // characters, and the search goes on at index 3, behind them.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
        record("ICoreWebView2.ExecuteScript " + text);
        if (handler) {
            // The handler is called from the message loop after ExecuteScript has returned, so it
            // needs a reference until then. The script is not run; the answer is the JSON text
            // null whatever it was.
            handler->AddRef();
            later([handler] {
                handler->Invoke(S_OK, L"null");
                handler->Release();
            });
        }
        return S_OK;
    }
    // Logs the page's size in UTF-8 bytes and its first 15 bytes rather than the whole text; a
    // shorter page is logged complete.
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        const std::string page = narrow(html);
        record("ICoreWebView2.NavigateToString " + std::to_string(page.size()) + " " + page.substr(0, 15));
        const std::string language_line = "const initialLanguage=\"";
        // A page containing const initialLanguage="de" gives the line "page language de": the two
        // bytes behind the opening quote. Without that text no such line is written.
        if (const auto at = page.find(language_line); at != std::string::npos) {
            record("page language " + page.substr(at + language_line.size(), 2));
        }
        // As the web view does: the page's own navigation first, then its script runs.
        later([this] {
            navigate("about:blank");
            follow_commands();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        record("ICoreWebView2.PostWebMessageAsJson " + narrow(json));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
        record("ICoreWebView2.get_DocumentTitle");
        *title = co_text(title_);
        return S_OK;
    }

    // Asks the NavigationStarting handler first and reports completion only if it did not cancel.
    // Without such a handler nothing happens, not even a log line.
    void navigate(const std::string& uri) {
        if (!navigation_) return;
        auto* args = new NavigationArgs(uri);
        navigation_->Invoke(this, args);
        record(std::string("navigation ") + (args->cancelled() ? "cancelled " : "allowed ") + uri);
        // Copied out before Release(), which may delete the arguments.
        const bool go = !args->cancelled();
        args->Release();
        if (go && completed_) {
            auto* completed = new NavigationCompletedArgs;
            record("navigation completed " + uri);
            completed_->Invoke(this, completed);
            completed->Release();
        }
    }

    // Reads the commands that the test has appended since the last look, and does them.
    void follow_commands() {
        static const std::wstring path = environment(L"KESTREL_TEST_WEBVIEW_COMMANDS");
        // Without a command file the polling never starts.
        if (path.empty()) return;
        // Opened afresh on each pass and positioned behind the lines already done. Binary mode
        // makes the offset a true byte count.
        std::ifstream in(path.c_str(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_), std::ios::beg);
        std::string line;
        while (in && std::getline(in, line)) {
            // Reaching the end of the file inside getline means that the line has no \n yet. It is
            // left uncounted and read again in full on the next pass. With {"do":"page-close"} and
            // its line end followed by a half-written {"do": the first line moves the offset to 20
            // and the 6 bytes after it wait.
            if (in.eof()) break;  // a line still being written
            // The line's bytes plus its \n, which getline drops.
            read_ += line.size() + 1;
            if (!line.empty()) perform(nlohmann::json::parse(line));
        }
        // The next look is scheduled after this pass is through, so a command whose handler is
        // slow to return, for instance because it shows a modal dialog, holds up the polling and
        // the commands stay in order.
        later([this] { follow_commands(); }, 30);
    }

private:
    // The list owns the reference and the slot is a plain copy for calling. A second handler for
    // the same event replaces the first in the slot, while the first stays referenced until the
    // view is destroyed. Tokens are the list's length after adding: 1 for the first handler of any
    // event, 2 for the next.
    template <class Handler>
    HRESULT add(const char* event, Handler*& slot, Handler* handler, EventRegistrationToken* token) {
        record(std::string("ICoreWebView2.add_") + event);
        handler->AddRef();
        handlers_.push_back(handler);
        slot = handler;
        token->value = static_cast<INT64>(handlers_.size());
        return S_OK;
    }

    // Runs one command on the UI thread, inside the timer callback. Fields read with at() are
    // required: a command without them throws.
    void perform(const nlohmann::json& command) {
        const std::string what = command.at("do");
        record("command " + what);
        if (what == "message") {
            std::vector<IUnknown*> items;
            if (command.contains("objects")) {
                // The order of the list is kept. A string becomes a File; null, like any other
                // non-string, becomes an Other.
                for (const auto& object : command["objects"]) {
                    if (object.is_string()) {
                        items.push_back(static_cast<ICoreWebView2File*>(new File(object.get<std::string>())));
                    } else {
                        items.push_back(new Other);
                    }
                }
            }
            // The "json" field is a string that itself holds JSON text, passed on without being
            // parsed: "json":"{\"a\":1}" reaches the handler as {"a":1}. The source defaults to
            // about:blank, the address NavigateToString reports for the page. The new collection's
            // reference goes to the arguments.
            auto* args = new MessageArgs(command.value("source", "about:blank"), command.at("json"),
                                         new Objects(std::move(items)));
            if (message_) message_->Invoke(this, static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
            // Gives up the creator's reference; a handler that needs the arguments after Invoke
            // must have added its own.
            args->Release();
        } else if (what == "navigate") {
            // Takes the same path as the page's first navigation, so the log shows the handler's
            // verdict.
            navigate(command.at("uri"));
        } else if (what == "new-window") {
            auto* args = new NewWindowArgs(command.at("uri"));
            if (new_window_) new_window_->Invoke(this, args);
            args->Release();
        } else if (what == "page-close") {
            // This event has no arguments to offer, so the handler gets null.
            if (close_) close_->Invoke(this, nullptr);
        } else if (what == "title") {
            // Takes effect at the next get_DocumentTitle; the host is not notified.
            title_ = command.at("text");
        } else if (what == "wm-close") {
            // Posted rather than sent: the window handles it from its message loop, after this
            // command has returned.
            PostMessageW(parent_, WM_CLOSE, 0, 0);
        }
    }

    HWND parent_;
    // Owns one reference per registration, released in the destructor; the typed pointers below
    // stay valid as long as this list holds them.
    std::vector<IUnknown*> handlers_;
    ICoreWebView2NavigationStartingEventHandler* navigation_ = nullptr;
    ICoreWebView2NewWindowRequestedEventHandler* new_window_ = nullptr;
    ICoreWebView2WindowCloseRequestedEventHandler* close_ = nullptr;
    ICoreWebView2WebMessageReceivedEventHandler* message_ = nullptr;
    ICoreWebView2NavigationCompletedEventHandler* completed_ = nullptr;
    std::string title_ = "Kestrel Label Generator";
    // Byte offset in the command file of the first line not yet done.
    std::size_t read_ = 0;
};

// Creates the view together with the controller and holds one reference to it. The two are counted
// separately, so a host that still holds the view keeps it alive after the controller is gone.
class Controller final : public Object<StubICoreWebView2Controller> {
public:
    explicit Controller(HWND parent) : view_(new WebView(parent)) {}
    ~Controller() override {
        // Logged before the view is released, so this line precedes "WebView destroyed" when both
        // go together.
        record("ICoreWebView2Controller destroyed");
        view_->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2Controller});
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        record("ICoreWebView2Controller.get_CoreWebView2");
        view_->AddRef();
        *view = view_;
        return S_OK;
    }
    // Logs left, top, right and bottom: an 800 by 600 area at the origin gives "0 0 800 600".
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        record("ICoreWebView2Controller.put_Bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) +
               " " + std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        record("ICoreWebView2Controller.put_IsVisible " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        record("ICoreWebView2Controller.NotifyParentWindowPositionChanged");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        record("ICoreWebView2Controller.MoveFocus " + std::to_string(static_cast<int>(reason)));
        return S_OK;
    }
    // Leaves the objects alive: closing and the release of the last reference are separate lines
    // in the log.
    HRESULT STDMETHODCALLTYPE Close() override {
        record("ICoreWebView2Controller.Close");
        return S_OK;
    }

private:
    WebView* view_;
};

class Environment final : public Object<StubICoreWebView2Environment> {
public:
    ~Environment() override { record("ICoreWebView2Environment destroyed"); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return answer(riid, object, {&IID_IUnknown, &IID_ICoreWebView2Environment});
    }
    // Records the state of the parent window at the moment of the call, then completes later from
    // the message loop. The window's class, visibility, position and DPI are read before the
    // delay, so later changes do not show in these lines.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        char window_class[64] = "";
        GetClassNameA(parent, window_class, sizeof window_class);
        record(std::string("ICoreWebView2Environment.CreateCoreWebView2Controller ") + window_class +
               (IsWindowVisible(parent) ? " visible" : " hidden"));
        RECT window{};
        GetWindowRect(parent, &window);
        MONITORINFO monitor{};
        // GetMonitorInfoW requires the structure's size to be set beforehand.
        monitor.cbSize = sizeof monitor;
        // The primary monitor is used if the window lies on none, so there is a work area to
        // compare with in that case too. The work area leaves out the taskbar.
        GetMonitorInfoW(MonitorFromWindow(parent, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& work = monitor.rcWork;
        record("placement window " + std::to_string(window.left) + " " + std::to_string(window.top) + " " +
               std::to_string(window.right) + " " + std::to_string(window.bottom) + " work " +
               std::to_string(work.left) + " " + std::to_string(work.top) + " " + std::to_string(work.right) + " " +
               std::to_string(work.bottom) + " dpi " + std::to_string(GetDpiForWindow(parent)));
        handler->AddRef();
        // With "controller" the call itself still returns S_OK; the failure arrives through the
        // handler, as E_FAIL and a null controller.
        const bool empty = environment(L"KESTREL_TEST_WEBVIEW_FAIL") == L"controller";
        later([handler, parent, empty] {
            record("controller completed");
            Controller* controller = empty ? nullptr : new Controller(parent);
            handler->Invoke(empty ? E_FAIL : S_OK, controller);
            // Drops the creator's reference. If the handler did not add one, the controller and
            // its view are destroyed here.
            if (controller) controller->Release();
            handler->Release();
        });
        return S_OK;
    }
};

}  // namespace

// Answers a method with E_NOTIMPL and leaves a line beginning with "unexpected" for the test to
// find. It stands outside the unnamed namespace so that code in other source files can link to it.
HRESULT unexpected_call(const char* method) {
    record(std::string("unexpected ") + method);
    return E_NOTIMPL;
}

}  // namespace kestrel::test_loader

using namespace kestrel::test_loader;

// The loader's entry point, with C linkage so that its exported name is not a mangled C++ one. It
// logs its arguments, then either fails at once or returns S_OK and delivers the environment later
// from the caller's message loop.
extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // A null folder counts as missing, and so does a path that names a plain file.
    DWORD attributes = data_folder ? GetFileAttributesW(data_folder) : INVALID_FILE_ATTRIBUTES;
    const bool folder_exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    record("CreateCoreWebView2EnvironmentWithOptions browser=" + narrow(browser_folder) +
           " data=" + narrow(data_folder) + (folder_exists ? " (exists)" : " (missing)") +
           " options=" + (options ? "given" : "(null)"));
    const std::wstring fail = environment(L"KESTREL_TEST_WEBVIEW_FAIL");
    // Fails synchronously, so the handler is never called and no reference to it is taken.
    if (fail == L"environment") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    handler->AddRef();
    // The second way to fail: the call succeeds, but the handler later gets E_FAIL and a null
    // environment. A host has to cope with both.
    const bool empty = fail == L"environment-empty";
    later([handler, empty] {
        record("environment completed");
        Environment* environment_object = empty ? nullptr : new Environment;
        handler->Invoke(empty ? E_FAIL : S_OK, environment_object);
        // As with the controller, the environment lives on only if the handler has added a
        // reference.
        if (environment_object) environment_object->Release();
        handler->Release();
    });
    return S_OK;
}
