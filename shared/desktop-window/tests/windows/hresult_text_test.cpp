// The display text of failed COM calls, as creation errors and dialog errors show it.

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "windows/hresult_text.h"

namespace kestrel::windows {
namespace {

TEST(HresultText, SystemMessageThenTheCodeInUpperCaseHex) {
    for (HRESULT code : {E_FAIL, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), E_ACCESSDENIED}) {
        const std::string text = hresult_text(code);
        // The message's own trailing line end is gone; the code follows a space.
        EXPECT_TRUE(std::regex_match(text, std::regex(R"([^\r\n]*\S \(0x[0-9A-F]{8}\))"))) << text;
    }
    EXPECT_TRUE(hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)).ends_with(" (0x80070002)"));
    EXPECT_TRUE(hresult_text(E_FAIL).ends_with(" (0x80004005)"));
}

TEST(HresultText, ACodeWithoutAMessageIsTheCodeAlone) {
    EXPECT_EQ(hresult_text(static_cast<HRESULT>(0xA0BC1234)), "0xA0BC1234");
}

}  // namespace
}  // namespace kestrel::windows
