// Test helper: writes the rows of a JSON file into a workbook, as a save request would.
//   kestrel_write_rows ROWS.json FORMAT OUT.xlsx
// On failure it prints the error text, removes OUT and exits with 1.

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "workbook/writer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: kestrel_write_rows ROWS.json FORMAT OUT.xlsx\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    kestrel::Json rows = kestrel::Json::parse(text.str(), nullptr, false);
    if (rows.is_discarded()) {
        std::cerr << "not JSON: " << argv[1] << "\n";
        return 2;
    }
    int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(argv[3]);
        return 2;
    }
    kestrel::OutFile file{fd};
    kestrel::Status written = kestrel::workbook::write_workbook(file, rows, argv[2]);
    ::close(fd);
    if (!written) {
        std::cout << written.error().text << "\n";
        ::unlink(argv[3]);
        return 1;
    }
    return 0;
}
