/*
 * Builds the temporary file's name and the failure texts of a save without calling the system:
 * callers pass in the random bytes and the system's error text.
 */
#include "safe_save_texts.h"

namespace kestrel::safe_save_texts {

std::string temporary_name(const unsigned char (&random)[6]) {
    static constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".tmp";
    // The divisor is 62, without the terminating zero, so byte 61 gives 9 and byte 62 wraps round
    // to A.
    for (unsigned char b : random) name.push_back(kNameChars[b % (sizeof kNameChars - 1)]);
    return name;
}

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

Error creation_error(const std::string& system_text, std::string_view temporary_path) {
    return Error{system_text + " at path " + quoted_path(temporary_path)};
}

Error persist_error(const std::string& system_text) {
    return Error{"failed to persist temporary file: " + system_text};
}

}  // namespace kestrel::safe_save_texts
