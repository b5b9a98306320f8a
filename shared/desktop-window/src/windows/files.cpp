/*
 * Reads the paths of files that come with a web message, and shows the Windows dialogs for
 * choosing a file, discarding changes and reporting a failed start. The file dialog is set up step
 * by step through COM, and the first step that fails ends it with that step's error text. The
 * dialogs block their caller until the user answers. Text is converted to wide strings on the way
 * into Windows, and paths are converted back on the way out.
 */
#include "desktop-window/files.h"

#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include "base/windows/wide.h"
#include "dialog_rules.h"
#include "windows/com.h"
#include "windows/files.h"
#include "windows/hresult_text.h"

namespace kestrel {

using windows::ComPtr;
using windows::narrow;
using windows::wide;

namespace files {

// Gives nullopt when the message has no objects or they can't be listed, otherwise one entry per
// object in the message's order.
std::optional<std::vector<open_drop::MessageObject>> message_objects(ICoreWebView2WebMessageReceivedEventArgs* args) {
    ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> args2;
    if (FAILED(args->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventArgs2, args2.put_void())) || !args2) {
        return std::nullopt;
    }
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    if (FAILED(args2->get_AdditionalObjects(objects.put())) || !objects) return std::nullopt;
    UINT32 count = 0;
    if (FAILED(objects->get_Count(&count)) || count == 0) return std::nullopt;
    std::vector<open_drop::MessageObject> found;
    for (UINT32 index = 0; index < count; ++index) {
        // The entry is added before anything can fail, so positions keep matching the message: if
        // the second of three objects is not a file, entries 0 and 2 get paths and entry 1 stays
        // as constructed.
        found.emplace_back();
        ComPtr<IUnknown> object;
        if (FAILED(objects->GetValueAtIndex(index, object.put())) || !object) continue;
        ComPtr<ICoreWebView2File> file = object.query<ICoreWebView2File>(IID_ICoreWebView2File);
        if (!file) continue;
        windows::CoTaskText path;
        if (SUCCEEDED(file->get_Path(path.put())) && path.text) found.back() = narrow(path.text);
    }
    return found;
}

}  // namespace files

namespace {

// The dialog reports a cancel as a failing HRESULT, so it has to be told apart from real errors.
constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

FileDialogResult failed(HRESULT code) { return FileDialogResult::failed(windows::hresult_text(code)); }

}  // namespace

FileDialogResult show_file_dialog(const FileDialogRequest& request) {
    const bool open = request.kind == DialogKind::Open;
    ComPtr<IFileDialog> dialog;
    // Needs COM initialised on the calling thread. Both classes offer IFileDialog, so the
    // remaining steps serve opening and saving alike.
    HRESULT result = CoCreateInstance(open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileDialog, dialog.put_void());
    if (FAILED(result)) return failed(result);
    FILEOPENDIALOGOPTIONS options = 0;
    // SetOptions replaces the whole set, so the dialog's own defaults are read first and the flags
    // added to them.
    if (result = dialog->GetOptions(&options); FAILED(result)) return failed(result);
    // Existing file-system files only for opening; a question before replacing one when saving;
    // the process's current folder stays.
    options |= open ? FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST
                    : FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM;
    if (result = dialog->SetOptions(options); FAILED(result)) return failed(result);
    if (!request.title.empty()) {
        if (result = dialog->SetTitle(wide(request.title).c_str()); FAILED(result)) return failed(result);
    }
    if (!request.filters.empty()) {
        // The specs below hold bare pointers into these strings, so the list is complete before
        // the first pointer is taken; a later push_back could move the strings.
        std::vector<std::wstring> texts;
        for (const FileFilter& filter : request.filters) {
            texts.push_back(wide(filter.name));
            texts.push_back(wide(filter.patterns));
        }
        std::vector<COMDLG_FILTERSPEC> specs;
        // Names sit at even places and patterns at odd ones: two filters give four texts and the
        // pairs (0, 1) and (2, 3).
        for (std::size_t i = 0; i < texts.size(); i += 2) specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
        if (result = dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data()); FAILED(result)) {
            return failed(result);
        }
        // The dialog appends this extension to a name typed without one.
        if (const std::string extension = default_extension(request.filters); !extension.empty()) {
            if (result = dialog->SetDefaultExtension(wide(extension).c_str()); FAILED(result)) return failed(result);
        }
    }
    if (!request.proposed_name.empty()) {
        if (result = dialog->SetFileName(wide(request.proposed_name).c_str()); FAILED(result)) return failed(result);
    }
    // Runs modally over the owner window. The cancel test must come before FAILED, which would
    // otherwise turn a cancel into an error.
    result = dialog->Show(static_cast<HWND>(request.owner.native));
    if (result == kCancelled) return FileDialogResult::cancelled();
    if (FAILED(result)) return failed(result);
    ComPtr<IShellItem> item;
    if (result = dialog->GetResult(item.put()); FAILED(result)) return failed(result);
    windows::CoTaskText path;
    if (result = item->GetDisplayName(SIGDN_FILESYSPATH, path.put()); FAILED(result)) return failed(result);
    return FileDialogResult::chosen(narrow(path.text ? path.text : L""));
}

bool confirm_discard(const DiscardQuestion& question) {
    HWND owner = static_cast<HWND>(question.owner.native);
    // The question carries the owner window's caption, cut to 255 characters, or an empty one
    // without an owner.
    const std::wstring title = [owner] {
        wchar_t text[256] = L"";
        if (owner) GetWindowTextW(owner, text, 256);
        return std::wstring(text);
    }();
    // The config and its buttons only point at these strings, so they must live until the dialog
    // has returned.
    const std::wstring instruction = wide(question.question);
    const std::wstring detail = wide(question.detail);
    const std::wstring discard = wide(question.discard);
    const std::wstring keep = wide(question.keep);
    constexpr int kDiscard = 100;
    constexpr int kKeep = 101;
    const TASKDIALOG_BUTTON buttons[] = {{kDiscard, discard.c_str()}, {kKeep, keep.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Escape and the close box answer as the default does: the changes stay.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = detail.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    // Pressing Enter straight away therefore keeps the changes.
    config.nDefaultButton = kKeep;
    // The task dialog lives in version 6 of the common controls, which the program's manifest
    // asks for; looked up here so that a program without one still starts.
    using TaskDialog = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    if (!controls) controls = LoadLibraryW(L"comctl32.dll");
    auto task_dialog =
        controls ? reinterpret_cast<TaskDialog>(reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                 : nullptr;
    int chosen = 0;
    // Only the discard button gives 100; keep gives 101 and Escape gives IDCANCEL, so both return
    // false. A failed call falls through to the message box.
    if (task_dialog && SUCCEEDED(task_dialog(&config, &chosen, nullptr, nullptr))) return chosen == kDiscard;
    // Without it, a plain question whose default is No, to keep.
    const std::wstring text = instruction + L"\n\n" + detail;
    // The box has fixed Yes and No buttons, so the question's own button labels go unused; Yes
    // means discard.
    return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool show_start_notice(const StartNotice& notice) {
    // A program started without a console (from Explorer) has nowhere else to say why it stops.
    MessageBoxW(nullptr, windows::wide(notice.text).c_str(), windows::wide(notice.title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    // True once the box has been dismissed; its own result isn't looked at.
    return true;
}

}  // namespace kestrel
