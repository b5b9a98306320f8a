#pragma once
// The one setting the application keeps between runs: the page language, as two ASCII letters
// in language.txt under the application's data folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrel {

// "en", "zh" or "vi" when text names one of them (white space around it, a region after "_" or
// "-" and the letter case do not matter: " ZH_cn\n" gives "zh"); "ko" for anything else.
std::string normalise_language(std::string_view text);

// <local data folder>/Oberlund/<application id>, the local data folder being %LOCALAPPDATA% on
// Windows, and $XDG_DATA_HOME, else $HOME/.local/share, on Linux; with none set,
// Oberlund/<application id> relative to the current folder.
std::filesystem::path application_data_folder(std::string_view application_id);

// The normalised content of language.txt in folder, or default_code when it cannot be read or is
// not UTF-8 text.
std::string read_language_in(const std::filesystem::path& folder, std::string_view default_code);
// Writes the normalised code as the whole of language.txt, creating folder as needed. The file is
// replaced in one step, so a failed write leaves the previous choice. Failures are not reported.
void store_language_in(const std::filesystem::path& folder, std::string_view code);

std::string read_language(std::string_view application_id, std::string_view default_code);
void store_language(std::string_view application_id, std::string_view code);

}  // namespace kestrel
