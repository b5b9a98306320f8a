#pragma once
// Names for the cases of parameterised tests, so that the test list and a failure report say which
// case it is instead of the case's bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrel::testing {

// GoogleTest takes only ASCII letters, digits and underscores in a name: every other run of bytes
// becomes one underscore, and none is left at either end. A description that keeps nothing, or
// two that give the same name, make GoogleTest refuse the suite when it starts.
inline std::string case_name(std::string_view what) {
    std::string name;
    bool gap = false;
    for (const char c : what) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += c;
    }
    return name;
}

// The name generator for cases that describe themselves in a `what` member.
struct NameFromWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return case_name(info.param.what);
    }
};

}  // namespace kestrel::testing
