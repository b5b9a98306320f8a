// One worksheet part inside an otherwise fixed package: the first byte picks the sheet's name
// (and with it the I/O, memory, variable or ignored rules), the rest is the part's XML.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zip.h>

#include <nlohmann/json.hpp>

#include "workbook/reader.h"

namespace {

// LLVMFuzzerTestOneInput() picks one by the first byte modulo 4, so the array's length and that 4
// must change together; byte 5, for example, gives index 1, IO_Memory. The names go into the
// workbook XML unescaped, so none may hold a quote, an ampersand or a less-than sign.
const char* const kNames[] = {"IO_Standard", "IO_Memory", "B,R,D 변수", "Sheet1"};

const char kTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
    "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
// Targets here are relative to xl/, so worksheets/sheet1.xml means the entry
// xl/worksheets/sheet1.xml. The first Id must match the r:id that package_with_sheet() writes into
// the workbook part.
const char kWorkbookRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
// Cells refer to these by index, 0 to 3: plain text, text split over two runs with a phonetic run
// beside it, the escape for a carriage return, and a single space.
const char kSharedStrings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
    "main\"><si><t>Door open</t></si><si><r><t>Lamp</t></r><r><t xml:space=\"preserve\"> red</t></r>"
    "<rPh><t>x</t></rPh></si><si><t>_x000D_</t></si><si><t> </t></si></sst>";

std::string package_with_sheet(const std::string& sheet_name, std::span<const std::uint8_t> sheet) {
    const std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"" +
        sheet_name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // This list must outlive zip_close(): the sources made below point into its strings without
    // copying them. The sheet is built with an explicit size, so zero bytes in the input are kept.
    const std::vector<std::pair<const char*, std::string>> parts = {
        {"[Content_Types].xml", kTypes},
        {"_rels/.rels", kRels},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/sharedStrings.xml", kSharedStrings},
        {"xl/worksheets/sheet1.xml", std::string(reinterpret_cast<const char*>(sheet.data()), sheet.size())},
    };
    zip_error_t error;
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive takes over one reference to the buffer and drops it on closing; this extra one
    // keeps the buffer readable until zip_source_free().
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive is written into the buffer only on closing, so this has to come before the read
    // below.
    zip_close(archive);
    std::string out;
    zip_source_open(target);
    char chunk[65536];
    for (zip_int64_t got; (got = zip_source_read(target, chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string package =
        package_with_sheet(kNames[data[0] % 4], std::span<const std::uint8_t>(data + 1, size - 1));
    auto rows = kestrel::workbook::read_workbook_bytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
    // dump() throws on text that is not valid UTF-8, and the uncaught exception ends the run as a
    // finding.
    if (rows.ok()) (void)rows.value().dump();
    return 0;
}
