#include "report.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "names.h"
#include "write_whole.h"

namespace kestrel::launcher {

namespace {

bool has_display() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// GTK is loaded only here, on the failure path, so that a normal start pays nothing for it. The
// application needs GTK 3 anyway; without it (or without a display) standard error is all.
void show_dialog(const std::string& message) {
    void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (gtk == nullptr) {
        return;
    }
    using InitCheck = int (*)(int*, char***);
    using MessageDialogNew = void* (*)(void*, int, int, int, const char*, ...);
    using SetTitle = void (*)(void*, const char*);
    using Run = int (*)(void*);
    using Destroy = void (*)(void*);
    auto init_check = reinterpret_cast<InitCheck>(dlsym(gtk, "gtk_init_check"));
    auto dialog_new = reinterpret_cast<MessageDialogNew>(dlsym(gtk, "gtk_message_dialog_new"));
    auto set_title = reinterpret_cast<SetTitle>(dlsym(gtk, "gtk_window_set_title"));
    auto run = reinterpret_cast<Run>(dlsym(gtk, "gtk_dialog_run"));
    auto destroy = reinterpret_cast<Destroy>(dlsym(gtk, "gtk_widget_destroy"));
    if (init_check == nullptr || dialog_new == nullptr || set_title == nullptr || run == nullptr ||
        destroy == nullptr || !init_check(nullptr, nullptr)) {
        return;  // GTK stays loaded: unloading it after initialisation is not supported
    }
    constexpr int kMessageError = 3;  // GTK_MESSAGE_ERROR
    constexpr int kButtonsOk = 1;     // GTK_BUTTONS_OK
    void* dialog = dialog_new(nullptr, 0, kMessageError, kButtonsOk, "%s", message.c_str());
    if (dialog == nullptr) {
        return;
    }
    set_title(dialog, std::string(kAppId).c_str());
    run(dialog);
    destroy(dialog);
}

}  // namespace

void show_failure(const std::string& message) {
    const std::string line = message + "\n";
    (void)write_whole(STDERR_FILENO, {reinterpret_cast<const unsigned char*>(line.data()), line.size()});
    if (has_display()) {
        show_dialog(message);
    }
}

}  // namespace kestrel::launcher
