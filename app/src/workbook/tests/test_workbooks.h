#pragma once
// Small packages and workbooks made by the tests themselves, straight through libzip, so that the
// package layer under test does not also write what it is tested on.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace kestrel::workbook::testing {

struct ZipEntry {
    std::string name;
    std::string bytes;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// A zip archive of the entries, in order.
std::string zip_bytes(const std::vector<ZipEntry>& entries);

struct TestSheet {
    std::string name;
    std::string rows;                      // the <row> elements of <sheetData>
    std::vector<std::string> merges = {};  // mergeCell refs, in order
    std::string part = "";                 // defaults to xl/worksheets/sheetN.xml
};

// A workbook package with the sheets in order and, when given, a shared string table (each item
// is the inner XML of an <si>).
std::string workbook_bytes(const std::vector<TestSheet>& sheets, const std::vector<std::string>& shared_items = {});
// The same parts as a list, for tests that change one of them.
std::vector<ZipEntry> workbook_entries(const std::vector<TestSheet>& sheets,
                                       const std::vector<std::string>& shared_items = {});

// XML text with &, < and > escaped.
std::string xml_text(const std::string& text);
// <c r="E3"><v>0</v></c>
std::string number_cell(const std::string& ref, const std::string& value);
// <c r="F3" t="inlineStr"><is><t xml:space="preserve">…</t></is></c>
std::string text_cell(const std::string& ref, const std::string& text);
// <row r="3">…</row>
std::string row(std::uint32_t number, const std::vector<std::string>& cells);

std::vector<std::uint8_t> as_bytes(const std::string& text);
std::string read_file(const std::string& path);

}  // namespace kestrel::workbook::testing
