/*
 * Keeps an application's language code in a small text file below the user's local data folder.
 * Reading and storing both pass the text through normalise_language, so a stored code is one of
 * ko, en, zh and vi. The default code is the exception: it is returned as the caller gave it.
 */
#include "generator-window/language_store.h"

#include <cstdint>
#include <system_error>

#include "base/ascii.h"
#include "base/file_read.h"
#include "base/utf8.h"
#include "data_folder.h"
#include "generator-window/safe_save.h"

namespace kestrel {

namespace {

constexpr std::string_view kVendorFolder = "Oberlund";
constexpr std::string_view kLanguageFile = "language.txt";

// A language file is a few bytes; anything larger is not one.
constexpr std::uint64_t kMaxLanguageFileBytes = 4096;

}  // namespace

std::string normalise_language(std::string_view text) {
    std::string_view code = utf8::trim(text);
    // Drops a region part, so "zh_CN" becomes "zh"; without a separator the search gives npos and
    // substr keeps the whole text.
    code = code.substr(0, code.find_first_of("_-"));
    const std::string lower = ascii::lowered(code);
    if (lower == "en" || lower == "zh" || lower == "vi") return lower;
    return "ko";
}

std::filesystem::path application_data_folder(std::string_view application_id) {
    return local_data_base() / kVendorFolder / application_id;
}

std::string read_language_in(const std::filesystem::path& folder, std::string_view default_code) {
    const FileBytes content = read_whole_file(path_text(folder / kLanguageFile), kMaxLanguageFileBytes);
    // The default stands in only for a failed read or invalid UTF-8; readable text with an unknown
    // code such as "fr" gives "ko" instead.
    if (!content.ok() || !utf8::is_valid(content.bytes)) return std::string(default_code);
    return normalise_language(content.bytes);
}

void store_language_in(const std::filesystem::path& folder, std::string_view code) {
    std::error_code ignored;
    // The folder must exist first, because safe_save creates its temporary file there. Errors of
    // both steps are dropped, so callers never learn that storing failed.
    std::filesystem::create_directories(folder, ignored);
    std::string normalised = normalise_language(code);
    (void)safe_save(path_text(folder / kLanguageFile), [&](OutFile& file) { return write_all(file, normalised); });
}

std::string read_language(std::string_view application_id, std::string_view default_code) {
    return read_language_in(application_data_folder(application_id), default_code);
}

void store_language(std::string_view application_id, std::string_view code) {
    store_language_in(application_data_folder(application_id), code);
}

}  // namespace kestrel
