#include "desktop-window/files.h"

namespace kestrel {

FileDialogResult show_file_dialog(const FileDialogRequest&) {
    return FileDialogResult::failed("file dialogs are not built yet");
}

}  // namespace kestrel
