#pragma once
// The few texts the host itself shows (outside the page), in the page's language.

#include <string>
#include <string_view>

namespace kestrel {

struct HostTexts {
    // Notices of the open chooser; "{name}" stands for the file's name.
    std::string missing_file;
    std::string not_a_file;
    // The question before a window with unsaved changes closes, and its two answers.
    std::string discard_question;
    std::string discard_detail;
    std::string discard;
    std::string keep;
};

// For a language code "ko", "en", "zh" or "vi"; any other code gives the Korean texts, as the page
// does.
const HostTexts& host_texts(std::string_view language);

}  // namespace kestrel
