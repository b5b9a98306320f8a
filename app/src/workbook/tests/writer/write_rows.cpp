// Test helper: writes the rows of a JSON file into a workbook, as a save request would.
//   kestrel_write_rows ROWS.json FORMAT OUT.xlsx
// On failure it prints the error text, removes OUT and exits with 1.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "test-support/out_file.h"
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
    kestrel::OutFile file = kestrel::testing::open_for_writing(argv[3]);
    if (file.handle == -1) {
        std::cerr << "cannot write " << argv[3] << "\n";
        return 2;
    }
    kestrel::Status written = kestrel::workbook::write_workbook(file, rows, argv[2]);
    kestrel::testing::close_file(file);
    if (!written) {
        std::cout << written.error().text << "\n";
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
