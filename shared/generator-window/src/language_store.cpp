#include "generator-window/language_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "generator-window/safe_save.h"
#include "main/json_reader.h"

namespace kestrel {

namespace {

constexpr std::string_view kVendorFolder = "Oberlund";
constexpr std::string_view kLanguageFile = "language.txt";

// Length of the Unicode white-space character that starts at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
    std::size_t left = text.size() - at;
    if (first == 0xC2 && left >= 2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
    if (left >= 3) {
        unsigned b1 = byte(at + 1), b2 = byte(at + 2);
        if (first == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                   // U+1680
        if (first == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;                                                              // U+2000..200A, 2028, 2029, 202F
        if (first == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                   // U+205F
        if (first == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                   // U+3000
    }
    return 0;
}

// Length of the white-space character that ends just before `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (white_space_at(text, end - length) == length) return length;
    }
    return 0;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t n = white_space_at(text.substr(0, end), begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t n = white_space_before(text.substr(begin, end - begin), end - begin);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

// The file's bytes, or nothing when any step of reading fails (a folder in its place included).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

std::string normalise_language(std::string_view text) {
    std::string_view code = trim(text);
    code = code.substr(0, code.find_first_of("_-"));
    std::string lower(code);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "en" || lower == "zh" || lower == "vi") return lower;
    return "ko";
}

std::filesystem::path application_data_folder(std::string_view application_id) {
    std::filesystem::path base;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home && *data_home) {
        base = data_home;
    } else if (home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / kVendorFolder / application_id;
}

std::string read_language_in(const std::filesystem::path& folder, std::string_view default_code) {
    std::optional<std::string> content = read_whole_file(folder / kLanguageFile);
    if (!content || !is_valid_utf8(*content)) return std::string(default_code);
    return normalise_language(*content);
}

void store_language_in(const std::filesystem::path& folder, std::string_view code) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string normalised = normalise_language(code);
    (void)safe_save((folder / kLanguageFile).string(),
                    [&](OutFile& file) { return write_all(file, normalised); });
}

std::string read_language(std::string_view application_id, std::string_view default_code) {
    return read_language_in(application_data_folder(application_id), default_code);
}

void store_language(std::string_view application_id, std::string_view code) {
    store_language_in(application_data_folder(application_id), code);
}

}  // namespace kestrel
