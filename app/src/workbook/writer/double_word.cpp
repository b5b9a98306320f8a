#include "workbook/detail/writer/double_word.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/utf8.h"

namespace kestrel::workbook::writer {

namespace {

constexpr std::string_view kDoubleWordPattern =
    "(?i)(?:\\b2\\s*[-_]?\\s*words?\\b|\\btwo\\s+words?\\b|\\bdouble\\s*[-_]?\\s*words?\\b|"
    "\\bdword\\b|\\b32\\s*[-_]?\\s*bits?\\b|2\\s*(?:개(?:의)?\\s*)?워드|두\\s*개(?:의)?\\s*워드|"
    "더블\\s*워드|이중\\s*워드)";

// The pattern with every \s replaced by a class of exactly the characters that the reader trims
// and splits on: PCRE2's own Unicode white space differs (it includes U+180E, for one).
std::string pattern_text() {
    std::string white_space = "[";
    const auto add = [&](char32_t c) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\x{%X}", static_cast<unsigned>(c));
        white_space += hex;
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!utf8::is_white_space(c)) continue;
        char32_t last = c;
        while (last < 0x10FFFF && utf8::is_white_space(last + 1)) ++last;
        add(c);
        if (last != c) {
            white_space += '-';
            add(last);
        }
        c = last;
    }
    white_space += ']';

    std::string text;
    for (std::size_t i = 0; i < kDoubleWordPattern.size(); ++i) {
        if (kDoubleWordPattern.compare(i, 2, "\\s") == 0) {
            text += white_space;
            ++i;
        } else {
            text += kDoubleWordPattern[i];
        }
    }
    return text;
}

struct CompiledPattern {
    pcre2_code* code = nullptr;
};

const CompiledPattern& double_word_pattern() {
    static std::once_flag once;
    static CompiledPattern pattern;
    std::call_once(once, [] {
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        const std::string text = pattern_text();
        // UCP makes \b and (?i) follow Unicode properties; MATCH_INVALID_UTF lets a
        // description with broken UTF-8 simply not match instead of failing the search.
        pattern.code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error_code, &error_offset, nullptr);
        if (pattern.code != nullptr) pcre2_jit_compile(pattern.code, PCRE2_JIT_COMPLETE);
    });
    return pattern;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

bool mentions_double_word(std::string_view text) {
    const CompiledPattern& pattern = double_word_pattern();
    if (pattern.code == nullptr) return false;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(pattern.code, nullptr));
    if (!match) return false;
    // An empty view may carry a null pointer, which PCRE2 refuses even for length 0.
    const char* subject = text.empty() ? "" : text.data();
    int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, match.get(), nullptr);
    return rc >= 0;
}

}  // namespace kestrel::workbook::writer
