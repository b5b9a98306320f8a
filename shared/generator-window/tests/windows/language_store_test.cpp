// The language store on Windows: under %LOCALAPPDATA%, whatever the script of the user's folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "generator-window/language_store.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

using testing::path_text;
using testing::read_file;
using testing::TempFolder;

// Sets LOCALAPPDATA for one test and puts the old value back.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const wchar_t* value) {
        wchar_t old[32768];
        const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32768);
        if (size > 0) saved_ = std::wstring(old, size);
        SetEnvironmentVariableW(L"LOCALAPPDATA", value);
    }
    ~ScopedLocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", saved_ ? saved_->c_str() : nullptr); }
    ScopedLocalAppData(const ScopedLocalAppData&) = delete;
    ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;

private:
    std::optional<std::wstring> saved_;
};

TEST(LanguageStoreWindows, FolderIsUnderLocalAppData) {
    {
        ScopedLocalAppData local(L"C:\\Users\\\uAE40\\AppData\\Local");
        EXPECT_EQ(path_text(application_data_folder("Kestrel_Label_Gen")),
                  "C:\\Users\\\xEA\xB9\x80\\AppData\\Local\\Oberlund\\Kestrel_Label_Gen");
    }
    {
        // Without it, relative to the current folder.
        ScopedLocalAppData local(nullptr);
        EXPECT_EQ(path_text(application_data_folder("Kestrel_Label_Gen")), "Oberlund\\Kestrel_Label_Gen");
    }
}

TEST(LanguageStoreWindows, RoundTripsUnderAUserFolderInAnotherScript) {
    TempFolder base;
    // A user folder in Hangul and Vietnamese, which the ANSI code page cannot hold.
    const std::filesystem::path local = base / "\xEA\xB9\x80 Nguy\xE1\xBB\x85n";
    ScopedLocalAppData variable(local.c_str());
    EXPECT_EQ(read_language("Kestrel_Label_Gen", "ko"), "ko");
    store_language("Kestrel_Label_Gen", "zh-Hans");
    EXPECT_EQ(read_file(local / "Oberlund" / "Kestrel_Label_Gen" / "language.txt"), "zh");
    EXPECT_EQ(read_language("Kestrel_Label_Gen", "ko"), "zh");
    store_language("Kestrel_Label_Gen", "EN_us");
    EXPECT_EQ(read_language("Kestrel_Label_Gen", "ko"), "en");
}

}  // namespace
}  // namespace kestrel
