#pragma once
// The system's file choosers for opening and saving, modal to the main window.

#include <string>
#include <vector>

#include "desktop-window/lib.h"

namespace kestrel {

enum class DialogKind { Open, Save };

struct FileFilter {
    std::string name;      // "Excel (*.xlsx, *.xlsm)"
    std::string patterns;  // separated by ";": "*.xlsx;*.xlsm"
};

struct FileDialogRequest {
    WindowHandle owner;
    DialogKind kind = DialogKind::Open;
    std::string title;                // empty: the system's caption
    std::vector<FileFilter> filters;  // the first one also gives the default extension
    std::string proposed_name;        // empty: the name box as the system fills it
    // Where the chooser starts; empty: the user's documents folder, else the home folder.
    std::string initial_folder;
    // Open only: the notice when the chosen name is missing, or is not a regular file, before the
    // chooser comes back; "{name}" stands for the file's name. Empty: an English text.
    std::string missing_file_text;
    std::string not_a_file_text;
};

struct FileDialogResult {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    std::string path;        // Chosen: the file-system path
    std::string error_text;  // Failed: the display text

    static FileDialogResult chosen(std::string path) { return {Outcome::Chosen, std::move(path), {}}; }
    static FileDialogResult cancelled() { return {Outcome::Cancelled, {}, {}}; }
    static FileDialogResult failed(std::string text) { return {Outcome::Failed, {}, std::move(text)}; }
};

// Shows the dialog and waits for the user, keeping the UI thread's loop running meanwhile
// (events that arrive are delivered after the handler that called this returns). Open accepts
// only existing regular files (a missing name gets a notice and the chooser again); Save asks before replacing a file and adds the default extension to a
// name typed without one. Closing or cancelling the dialog gives Cancelled.
FileDialogResult show_file_dialog(const FileDialogRequest& request);

// The question before changes that were not saved are lost, modal to owner. The cancel answer
// is the default (Return, Escape and closing the question all keep the changes).
struct DiscardQuestion {
    WindowHandle owner;
    std::string question;  // "Discard the changes?"
    std::string detail;    // one sentence below it
    std::string discard;   // the answer that loses the changes
    std::string keep;      // the default answer
};

// True when the user chose to discard. A question asked while a file dialog or another question
// is open for the same window is answered with keep.
bool confirm_discard(const DiscardQuestion& question);

// A notice of the program's own before it has a window (a start it refuses), with one button to
// close it. Shown only where a display can be had; returns whether it was shown.
struct StartNotice {
    std::string title;  // the window's title, as the program's windows carry it
    std::string text;
};
bool show_start_notice(const StartNotice& notice);

}  // namespace kestrel
