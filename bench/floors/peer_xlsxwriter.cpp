// libxlsxwriter writing the cells of a saved workbook into a fresh one: every sheet, value and
// merged range, a title, a heading and a bordered body format, as the template's cells carry.
//   kestrel_peer_xlsxwriter CELLS OUT
// CELLS holds one line each: "S\tname" starts a sheet, "M\tr1\tc1\tr2\tc2" merges a range,
// "T\trow\tcol\ttext" and "N\trow\tcol\tnumber" are cells (rows and columns from 1; \\, \t, \n
// and \r escaped in texts).
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    lxw_workbook* book = workbook_new(argv[2]);
    if (!book) return 1;
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    format_set_font_size(title, 14);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_bg_color(heading, 0xD9E1F2);
    format_set_border(heading, LXW_BORDER_THIN);
    format_set_align(heading, LXW_ALIGN_CENTER);
    lxw_format* body = workbook_add_format(book);
    format_set_border(body, LXW_BORDER_THIN);
    lxw_worksheet* sheet = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "S" && f.size() == 2) {
            sheet = workbook_add_worksheet(book, f[1].c_str());
            if (!sheet) return 1;
            continue;
        }
        if (!sheet || f.size() < 4) return 1;
        const auto number = [&](std::size_t i) {
            return static_cast<lxw_row_t>(std::strtoul(f[i].c_str(), nullptr, 10)) - 1;
        };
        if (f[0] == "M" && f.size() == 5) {
            worksheet_merge_range(sheet, number(1), static_cast<lxw_col_t>(number(2)), number(3),
                                  static_cast<lxw_col_t>(number(4)), "", number(1) == 0 ? title : heading);
            continue;
        }
        const lxw_row_t row = number(1);
        const auto col = static_cast<lxw_col_t>(number(2));
        lxw_format* format = row == 0 ? title : row == 1 ? heading : body;
        if (f[0] == "T")
            worksheet_write_string(sheet, row, col, f[3].c_str(), format);
        else if (f[0] == "N")
            worksheet_write_number(sheet, row, col, std::strtod(f[3].c_str(), nullptr), format);
        else
            return 1;
    }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
