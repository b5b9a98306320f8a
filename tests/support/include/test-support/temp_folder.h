#pragma once
// A fresh folder per test, removed afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace kestrel::testing {

// A path as the UTF-8 text that the code under test takes (path::string() would give the
// Windows code page's form on Windows).
inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path of UTF-8 text.
inline std::filesystem::path text_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class TempFolder {
public:
    // The name starts with kestrel-<stem>-, so that a folder left behind says which tests made it.
    explicit TempFolder(const std::string& stem = "test") {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            std::string name = "kestrel-" + stem + "-";
            for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
            path_ = base / name;
            // A new folder or none: a name in use is drawn again.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The name is UTF-8 text.
    std::filesystem::path operator/(const std::string& name) const { return path_ / text_path(name); }
    std::filesystem::path operator/(const char* name) const { return path_ / text_path(name); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Writes a file of these bytes into the folder and returns its path.
    std::string file(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

inline std::string TempFolder::file(const std::string& name, const std::string& bytes) const {
    write_file(path_ / text_path(name), bytes);
    return path_text(path_ / text_path(name));
}

}  // namespace kestrel::testing
