// Build tool: the workbooks that a save of no rows writes, one per template, made by the writer
// itself so that the handlers can carry them instead of filling a template with nothing.
//   kestrel_no_rows_workbooks DIR    writes DIR/word-numbered.xlsx and DIR/byte-numbered.xlsx
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "workbook/writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrel_no_rows_workbooks DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const auto& [format, name] :
         {std::pair{"20_Word", "word-numbered.xlsx"}, std::pair{"20_Byte", "byte-numbered.xlsx"}}) {
        kestrel::Result<std::string> bytes = kestrel::workbook::workbook_bytes(kestrel::Json::array(), format);
        if (!bytes) {
            std::fprintf(stderr, "kestrel_no_rows_workbooks: %s\n", bytes.error().text.c_str());
            return 1;
        }
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes.value();
        if (!out.flush()) {
            std::fprintf(stderr, "kestrel_no_rows_workbooks: cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
