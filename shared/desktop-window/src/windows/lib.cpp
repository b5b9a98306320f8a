/*
 * Starts the WebView2 window, runs its message loop and takes it down again. The web view's
 * callbacks and the window procedure do not call the frame handler themselves: they queue a text
 * or set a flag in State and post a message, and run hands the work over on its next turn. The
 * callbacks hold a raw pointer to State, so it lives on the heap and keeps its address when the
 * DesktopWindow is moved. Creation, callbacks and loop share one single-threaded COM apartment,
 * whose messages must be pumped for the callbacks to arrive.
 */
#include "desktop-window/lib.h"

#include <shlobj.h>

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include "dropped_files.h"
#include "page_rules.h"
#include "windows/files.h"
#include "windows/frame.h"
#include "windows/hresult_text.h"
#include "windows/open_drop.h"
#include "windows/state.h"

namespace kestrel {

using State = DesktopWindow::State;
using windows::ComPtr;
using windows::hresult_text;
using windows::make_handler;
using windows::narrow;
using windows::wide;

namespace {

// Ends in a line break, so that the system's error text appended to it starts on a line of its
// own.
constexpr const char* kRuntimeFailure =
    "WebView2 Runtime 초기화 실패. Microsoft Edge WebView2 Runtime 설치 상태를 확인하세요.\n";

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

std::wstring environment_variable(const wchar_t* name) {
    // This size counts the closing null, while the second call returns the length without it: a
    // value of four characters gives 5, then 4, and the resize drops the null. An unset variable
    // gives an empty string.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// <LOCALAPPDATA>\Oberlund/WebView2\<application id>, made with its parents.
Result<std::wstring> data_folder(const WindowConfig& config) {
    std::wstring base =
        config.local_data_folder.empty() ? environment_variable(L"LOCALAPPDATA") : wide(config.local_data_folder);
    if (base.empty()) return Error{"LOCALAPPDATA is unavailable"};
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    const std::wstring folder = base + L"Oberlund/WebView2\\" + wide(config.application_id);
    // The shell's folder maker takes backslashes only; it names the same folder.
    std::wstring backslashed = folder;
    for (wchar_t& c : backslashed) {
        if (c == L'/') c = L'\\';
    }
    const int made = SHCreateDirectoryExW(nullptr, backslashed.c_str(), nullptr);
    // A folder left by an earlier start is as good as a new one.
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
        return Error{system_error_text(made)};
    }
    return folder;
}

// Pumps this thread's messages until done is set, or the thread is told to quit.
void pump_until(const bool& done) {
    MSG message;
    // done is a reference because a callback sets it from inside DispatchMessageW, while this loop
    // is running.
    while (!done) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // GetMessageW has taken WM_QUIT off the queue; posting it again lets an outer loop see
            // it too. The caller finds its result missing and reports an error.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

Result<ComPtr<ICoreWebView2Environment>> create_environment(const std::wstring& folder) {
    // The loader comes with the program, from its own folder; never from the current one.
    HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (!loader) return Error{kRuntimeFailure + last_system_error_text()};
    auto create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return Error{kRuntimeFailure + last_system_error_text()};

    // Shared between this function and the callback: if a quit ends the pumping early, a callback
    // that comes late still writes to live memory.
    struct Completion {
        bool done = false;
        ComPtr<ICoreWebView2Environment> environment;
    };
    auto completion = std::make_shared<Completion>();
    auto handler =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [completion](HRESULT code, ICoreWebView2Environment* environment) -> HRESULT {
                // Set on failure as well, or the pump would wait for ever. A missing environment
                // is then the sign that creation failed.
                completion->done = true;
                if (SUCCEEDED(code)) completion->environment = ComPtr<ICoreWebView2Environment>::share(environment);
                return S_OK;
            });
    // The null first argument selects the installed runtime, and the null third one its default
    // options. Success means only that creation has begun; the outcome comes through the handler.
    const HRESULT called = create(nullptr, folder.c_str(), nullptr, handler.get());
    if (FAILED(called)) return Error{kRuntimeFailure + hresult_text(called)};
    pump_until(completion->done);
    if (!completion->environment) return Error{"WebView2 environment is unavailable"};
    return std::move(completion->environment);
}

// Needs the environment and the window to exist already. It waits in the same way as
// create_environment, and the state is changed only once both the controller and its view are
// there.
Status create_controller(State& state) {
    struct Completion {
        bool done = false;
        ComPtr<ICoreWebView2Controller> controller;
    };
    auto completion = std::make_shared<Completion>();
    auto handler =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [completion](HRESULT code, ICoreWebView2Controller* controller) -> HRESULT {
                completion->done = true;
                if (SUCCEEDED(code)) completion->controller = ComPtr<ICoreWebView2Controller>::share(controller);
                return S_OK;
            });
    const HRESULT called = state.environment->CreateCoreWebView2Controller(state.window.window, handler.get());
    if (FAILED(called)) return Error{hresult_text(called)};
    pump_until(completion->done);
    if (!completion->controller) return Error{"WebView2 controller is unavailable"};
    ComPtr<ICoreWebView2> view;
    if (const HRESULT got = completion->controller->get_CoreWebView2(view.put()); FAILED(got) || !view) {
        return Error{FAILED(got) ? hresult_text(got) : "WebView2 controller is unavailable"};
    }
    state.view = std::move(view);
    state.window.controller = std::move(completion->controller);
    // Any WM_SIZE before this point found no controller, so the bounds have to be set now.
    frame::fit_controller(state.window);
    return {};
}

// Turns a COM result into a Status, with the system's text as the error.
Status check(HRESULT code) {
    if (FAILED(code)) return Error{hresult_text(code)};
    return {};
}

// The first setting that cannot be applied stops the start, so the page never runs with only some
// of them in force.
Status apply_settings(State& state) {
    ComPtr<ICoreWebView2Settings> settings;
    if (Status got = check(state.view->get_Settings(settings.put())); !got) return got;
    if (Status set = check(settings->put_IsStatusBarEnabled(FALSE)); !set) return set;
    if (Status set = check(settings->put_AreDevToolsEnabled(FALSE)); !set) return set;
    // The accelerator switch lives in a later interface that an old runtime may lack. The start
    // then fails, rather than leaving browser keys such as reload active.
    ComPtr<ICoreWebView2Settings3> settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
    if (!settings3) return Error{hresult_text(E_NOINTERFACE)};
    if (Status set = check(settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE)); !set) return set;
    return check(settings->put_AreDefaultContextMenusEnabled(FALSE));
}

// A null text, as after a failed call, becomes an empty string.
std::string taken_text(windows::CoTaskText& text) { return text.text ? narrow(text.text) : std::string(); }

// The text waits in the queue in order of arrival; the posted message only wakes a run loop
// blocked in GetMessageW.
void queue_message(State& state, std::string message) {
    state.messages.push_back(std::move(message));
    PostMessageW(state.window.window, kWakeMessage, 0, 0);
}

HRESULT on_navigation_starting(State& state, ICoreWebView2NavigationStartingEventArgs* args) {
    windows::CoTaskText uri;
    args->get_Uri(uri.put());
    // Whichever navigation comes first uses up the flag, even one that is then refused. In
    // create_into that is the one started by NavigateToString.
    const bool first = std::exchange(state.first_navigation, false);
    if (!allows_navigation(taken_text(uri), first)) args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT on_web_message(State& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
    windows::CoTaskText source;
    // Messages from any other address than the page's own are dropped; S_OK is returned because
    // there is no one to act on an error.
    if (FAILED(args->get_Source(source.put())) || taken_text(source) != page_address) return S_OK;
    windows::CoTaskText json;
    if (FAILED(args->get_WebMessageAsJson(json.put())) || !json.text) return S_OK;
    // Nothing the page sends is walked before it has been read with the depth limit.
    std::optional<std::string> message = message_with_dropped_files(
        taken_text(json), open_drop::dropped_paths(files::message_objects(args), state.pending_open));
    // Without a result nothing is queued. dropped_paths has run by then, so pending_open may have
    // been used up even by a message that goes no further.
    if (message) queue_message(state, std::move(*message));
    return S_OK;
}

// Once the page has loaded: readies it for the kind of file, then drops the stand-in for the file
// the program was started with.
HRESULT on_navigation_completed(State& state, ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    // An empty open_path means that there is no file or that it was already handed over, so later
    // loads do nothing. A failed load leaves the path in place for the next successful one.
    if (state.open_path.empty() || FAILED(args->get_IsSuccess(&success)) || !success) return S_OK;
    // Must be set before the script runs: the message the page posts during the drop is what
    // claims it in on_web_message.
    state.pending_open = std::exchange(state.open_path, {});
    std::string script = std::exchange(state.before_open_script, {});
    // The line break keeps a line comment at the end of the first script from swallowing the drop
    // script.
    if (!script.empty()) script += '\n';
    script += open_drop::drop_script(open_drop::file_name(state.pending_open));
    auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
    if (FAILED(state.view->ExecuteScript(wide(script).c_str(), done.get()))) state.pending_open.clear();
    return S_OK;
}

// The file to open as a full path, taken from the current folder as the command line means it.
std::string full_path(const std::string& path) {
    const std::wstring given = wide(path);
    // With no buffer the call returns the size including the closing null; the second call returns
    // the length without it.
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    // A length that does not fit means the full path grew between the two calls, as when the
    // current folder changes. The path is then used as it was given.
    if (got == 0 || got >= needed) return path;
    full.resize(got);
    return narrow(full);
}

// Only with a file to open: the page's load is then waited for, after the handlers every start has.
Status watch_for_load(State& state, const WindowConfig& config) {
    if (config.open_path.empty()) return {};
    state.open_path = full_path(config.open_path);
    state.before_open_script = config.before_open_script;
    // A raw pointer, valid because the state outlives the view that calls the handler.
    State* self = &state;
    auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationCompletedEventArgs*>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [self](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            return on_navigation_completed(*self, args);
        });
    EventRegistrationToken token{};
    // Registered before NavigateToString is called, so the page's load cannot complete unnoticed.
    // The token is not kept, as the handler is never removed.
    return check(state.view->add_NavigationCompleted(completed.get(), &token));
}

// Has to run before the first navigation, so that on_navigation_starting judges that one too. One
// token variable serves all the registrations, since none is undone by hand.
Status add_handlers(State& state) {
    EventRegistrationToken token{};
    State* self = &state;
    auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            return on_navigation_starting(*self, args);
        });
    if (Status added = check(state.view->add_NavigationStarting(navigation.get(), &token)); !added) return added;
    auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return args->put_Handled(TRUE);  // no pop-up window ever opens
        });
    if (Status added = check(state.view->add_NewWindowRequested(new_window.get(), &token)); !added) return added;
    auto close = make_handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(
        IID_ICoreWebView2WindowCloseRequestedEventHandler, [self](ICoreWebView2*, IUnknown*) {
            // A page that closes itself takes the same way as the user's close button: WM_CLOSE
            // sets close_requested, and run asks the handler. Posting it also avoids closing the
            // web view from within its own callback.
            PostMessageW(self->window.window, WM_CLOSE, 0, 0);
            return S_OK;
        });
    if (Status added = check(state.view->add_WindowCloseRequested(close.get(), &token)); !added) return added;
    auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(*self, args); });
    return check(state.view->add_WebMessageReceived(message.get(), &token));
}

// In the order the parts depend on each other: the view goes first, the window procedure lets go
// of the state before the controller closes and the window goes, and COM is the last.
void release(State& state) {
    // Each step copes with a part that was never made, so a start that failed half-way can be
    // released as well. Handles are set to null as they go, which makes a second call do nothing.
    state.view.reset();
    frame::detach(state.window);
    if (state.window.controller) state.window.controller->Close();
    state.window.controller.reset();
    // With the state detached, the messages sent during destruction get only the default handling.
    // This must run on the thread that created the window.
    if (state.window.window) DestroyWindow(state.window.window);
    state.window.window = nullptr;
    // The icons go after the window that was showing them.
    if (state.window.small_icon) DestroyIcon(state.window.small_icon);
    if (state.window.big_icon) DestroyIcon(state.window.big_icon);
    state.window.small_icon = state.window.big_icon = nullptr;
    state.environment.reset();
    state.messages.clear();
    // Balances only a CoInitializeEx that succeeded for this state, after the COM pointers held
    // here have been let go.
    if (std::exchange(state.com_initialised, false)) CoUninitialize();
}

// On an error it returns at once and leaves in state whatever was made so far; the caller must
// release it.
Status create_into(State& state, const WindowConfig& config, std::string_view page_html) {
    // S_FALSE, for a thread already initialised in this mode, counts as success and needs its
    // CoUninitialize too. A thread in the multithreaded mode makes the call fail.
    if (HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(initialised)) {
        return Error{hresult_text(initialised)};
    }
    state.com_initialised = true;
    Result<std::wstring> folder = data_folder(config);
    if (!folder) return folder.error();
    Result<ComPtr<ICoreWebView2Environment>> environment = create_environment(folder.value());
    if (!environment) return environment.error();
    state.environment = std::move(environment).value();
    if (Status made = frame::create_main_window(state.window, config); !made) return made;
    if (Status made = create_controller(state); !made) return made;
    if (Status set = apply_settings(state); !set) return set;
    if (Status added = add_handlers(state); !added) return added;
    if (Status added = watch_for_load(state, config); !added) return added;
    // Comes after the settings and handlers, so that they hold for the page from its first moment.
    if (Status loaded = check(state.view->NavigateToString(wide(page_html).c_str())); !loaded) return loaded;
    // Shown last, so a start that fails never flashes an empty window.
    ShowWindow(state.window.window, SW_SHOW);
    return {};
}

}  // namespace

// Holds nothing here, but unique_ptr needs the complete type to destroy it.
struct DesktopWindow::CloseSignals {};

DesktopWindow::DesktopWindow(std::unique_ptr<State> state, std::unique_ptr<CloseSignals> signals)
    : state_(std::move(state)), signals_(std::move(signals)) {}
// Only the pointers move, so the callbacks' State address stays valid. The object moved from is
// left with a null state_, which the methods check for.
DesktopWindow::DesktopWindow(DesktopWindow&&) noexcept = default;
DesktopWindow& DesktopWindow::operator=(DesktopWindow&& other) noexcept {
    if (this != &other) {
        // The window already held has to be taken down through release before its state is
        // replaced.
        release_state();
        state_ = std::move(other.state_);
        signals_ = std::move(other.signals_);
    }
    return *this;
}
DesktopWindow::~DesktopWindow() { release_state(); }

// Does nothing the second time, so the destructor may follow a run that has already released the
// window.
void DesktopWindow::release_state() {
    if (state_) release(*state_);
    state_.reset();
}

Result<DesktopWindow> DesktopWindow::create(const WindowConfig& config, std::string_view page_html) {
    // Pixels are the screen's own, on every monitor; the result does not matter (a manifest or an
    // earlier call may have set it already).
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // On the heap from the start, because create_into hands this address to the window and to the
    // callbacks.
    auto state = std::make_unique<State>();
    if (Status made = create_into(*state, config, page_html); !made) {
        release(*state);
        return made.error();
    }
    return DesktopWindow(std::move(state), std::make_unique<CloseSignals>());
}

// Parses the text first, so that malformed JSON gives a clear error instead of a failed COM call.
Status DesktopWindow::post_json(std::string_view json) {
    if (!state_ || !state_->view) return Error{"the window has been released"};
    if (!nlohmann::json::accept(json)) return Error{"the message is not a JSON text"};
    return post_written_json(json);
}

// Skips the parse that post_json makes, so the caller must pass a complete JSON text.
Status DesktopWindow::post_written_json(std::string_view json) {
    if (!state_ || !state_->view) return Error{"the window has been released"};
    return check(state_->view->PostWebMessageAsJson(wide(json).c_str()));
}

bool DesktopWindow::page_has_unsaved_changes() const {
    if (!state_ || !state_->view) return false;
    windows::CoTaskText title;
    if (FAILED(state_->view->get_DocumentTitle(title.put())) || !title.text) return false;
    // The page marks unsaved changes with a leading asterisk in its title: "*notes" counts,
    // "notes*" does not. An empty title has the closing null at this place and gives false, as
    // does a title that cannot be read.
    return title.text[0] == L'*';
}

WindowHandle DesktopWindow::main_window() const {
    return {state_ ? static_cast<void*>(state_->window.window) : nullptr};
}

Waker DesktopWindow::waker() const {
    // A window that has gone takes no messages: the post then fails and does nothing.
    HWND window = state_ ? state_->window.window : nullptr;
    // Captures the window handle and not the state, so it may outlive this object and be called
    // from another thread. The window procedure has no case for the message; its arrival alone
    // ends the wait in run, which then gives the handler a Tick.
    return [window] { PostMessageW(window, kReplyReadyMessage, 0, 0); };
}

// Each turn takes at most one window message, then a close request, then the queued web messages,
// then a Tick. The handler ends the loop by returning false to any of these.
Status DesktopWindow::run(const FrameEventHandler& handler) {
    if (!state_) return Error{"the window has been released"};
    State& state = *state_;
    Status ended;
    for (;;) {
        MSG message;
        // A dialog's own loop may have dispatched the wake-up of work that is waiting: then this
        // turn takes what is there without waiting for more.
        const bool waiting = state.window.close_requested || !state.messages.empty();
        if (waiting) {
            // PeekMessageW does not block, and it hands over WM_QUIT like any other message, hence
            // the test for it.
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) break;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } else {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            // GetMessageW returns -1 on an error, which a plain test for true would take for a
            // message. Only this case makes run return an error.
            if (got == -1) {
                ended = Error{last_system_error_text()};
                break;
            }
            if (got == 0) break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (state.window.close_requested) {
            // Cleared before the handler is asked, so that one request is not put to it again on
            // the next turn.
            state.window.close_requested = false;
            if (!handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}})) break;
            // Close requests that came while the handler asked the user about this one are
            // answered by that answer.
            state.window.close_requested = false;
        }
        // Takes the whole queue at once. The handler may run a dialog's loop in which
        // on_web_message adds more texts; those go into the fresh queue for the next turn, and the
        // iteration below is not disturbed.
        std::deque<std::string> batch = std::exchange(state.messages, {});
        bool go_on = true;
        for (std::string& text : batch) {
            // A false answer ends the loop, and the rest of the batch is dropped.
            if (!handler(FrameEvent{FrameEvent::Kind::WebMessage, std::move(text)})) {
                go_on = false;
                break;
            }
        }
        // Ticks come once per turn, even when the message was only a mouse move, so the handler
        // should return quickly when it has nothing to do.
        if (!go_on || !handler(FrameEvent{FrameEvent::Kind::Tick, {}})) break;
    }
    // The window goes here, not in the destructor; after this the reference state is dangling, and
    // calls such as post_json report that the window has been released.
    release_state();
    return ended;
}

}  // namespace kestrel
