// Writes the page exactly as the application assembles it, for one language, so that it can be
// opened in any browser and tested there.
//   kestrel-page LANG OUT.html
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app_page.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kestrel-page LANG OUT.html   (LANG: ko, en, zh or vi)\n";
        return 2;
    }
    std::string_view code = argv[1];
    if (code != "ko" && code != "en" && code != "zh" && code != "vi") {
        std::cerr << "Error: unknown language \"" << code << "\" (use ko, en, zh or vi)\n";
        return 2;
    }
    std::string page = kestrel::app::build_page(code);
    // Written beside the target and renamed over it, so a browser test never loads half a page.
    std::string target = argv[2];
    std::string temporary = target + ".part";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        written = static_cast<bool>(file.write(page.data(), std::streamsize(page.size())).flush());
    }
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "Error: cannot write \"" << target << "\"\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
