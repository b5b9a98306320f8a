/*
 * Builds spreadsheet packages in memory for the workbook tests. The cell and row helpers return
 * XML text, which a test places in a TestSheet. workbook_entries wraps each sheet in a worksheet
 * part and adds the content types, relationships and optional shared strings that tie the parts
 * together. zip_bytes then turns the list of parts into archive bytes through libzip, and
 * workbook_bytes runs both steps in one call. Nothing is kept between calls, so a test may change
 * the entry list before it zips it.
 */
#include "test_workbooks.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrel::workbook::testing {

std::string zip_bytes(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the target source. This extra reference keeps
    // the written buffer readable afterwards, and zip_source_free below releases it.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create a test archive");
    for (const auto& entry : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it as late as
        // zip_close, so entry.bytes must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("cannot add " + entry.name);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0);
    }
    // Compression and writing happen here, so a problem with an entry's data can first show at
    // this call and not at zip_file_add.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
    zip_source_open(target);
    std::string out;
    char chunk[65536];
    for (zip_int64_t got; (got = zip_source_read(target, chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

namespace {
const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace

std::vector<ZipEntry> workbook_entries(const std::vector<TestSheet>& sheets, const std::vector<std::string>& shared) {
    std::ostringstream types, workbook, rels;
    types << kDeclaration << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          << "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          << "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          << "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    workbook << kDeclaration << "<workbook xmlns=\"" << kMain << "\" xmlns:r=\"" << kRelNs << "\"><sheets>";
    rels << kDeclaration << "<Relationships xmlns=\"" << kPkgRelNs << "\">";

    std::vector<ZipEntry> sheet_entries;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto& sheet = sheets[i];
        // Part names carry no leading slash, because the content type and the relationship target
        // below add one. With no name given, the first sheet (i = 0) becomes
        // xl/worksheets/sheet1.xml.
        const std::string part =
            sheet.part.empty() ? "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml" : sheet.part;
        types << "<Override PartName=\"/" << part
              << "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        // The r:id must equal the relationship Id written just below. Both use i + 1, so the
        // second sheet is rId2 in both parts.
        workbook << "<sheet name=\"" << xml_text(sheet.name) << "\" sheetId=\"" << i + 1 << "\" r:id=\"rId" << i + 1
                 << "\"/>";
        rels << "<Relationship Id=\"rId" << i + 1 << "\" Type=\"" << kRelNs << "/worksheet\" Target=\"/" << part
             << "\"/>";
        std::ostringstream xml;
        // The rows go in as raw XML, so text in them must already be escaped, as text_cell does
        // it.
        xml << kDeclaration << "<worksheet xmlns=\"" << kMain << "\" xmlns:r=\"" << kRelNs << "\"><sheetData>"
            << sheet.rows << "</sheetData>";
        // The mergeCells element must follow sheetData and may not be empty, so a sheet without
        // merges leaves it out.
        if (!sheet.merges.empty()) {
            xml << "<mergeCells count=\"" << sheet.merges.size() << "\">";
            for (const auto& merge : sheet.merges) xml << "<mergeCell ref=\"" << merge << "\"/>";
            xml << "</mergeCells>";
        }
        xml << "</worksheet>";
        sheet_entries.push_back({part, xml.str()});
    }
    workbook << "</sheets></workbook>";
    // The Id rIdS cannot clash with the numbered sheet Ids. The target has no leading slash, so it
    // resolves against the folder of xl/workbook.xml and gives xl/sharedStrings.xml.
    if (!shared.empty()) {
        types << "<Override PartName=\"/xl/sharedStrings.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        rels << "<Relationship Id=\"rIdS\" Type=\"" << kRelNs << "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    }
    types << "</Types>";
    rels << "</Relationships>";

    std::vector<ZipEntry> entries;
    entries.push_back({"[Content_Types].xml", types.str()});
    entries.push_back({"_rels/.rels", std::string(kDeclaration) + "<Relationships xmlns=\"" + kPkgRelNs +
                                          "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
                                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    entries.push_back({"xl/workbook.xml", workbook.str()});
    entries.push_back({"xl/_rels/workbook.xml.rels", rels.str()});
    for (auto& entry : sheet_entries) entries.push_back(std::move(entry));
    if (!shared.empty()) {
        std::string sst = std::string(kDeclaration) + "<sst xmlns=\"" + kMain + "\">";
        for (const auto& item : shared) sst += "<si>" + item + "</si>";
        sst += "</sst>";
        entries.push_back({"xl/sharedStrings.xml", sst});
    }
    return entries;
}

std::string workbook_bytes(const std::vector<TestSheet>& sheets, const std::vector<std::string>& shared) {
    return zip_bytes(workbook_entries(sheets, shared));
}

// Double quotes are escaped too, because sheet names are written inside a quoted attribute. Each
// input character is looked at once, so the ampersand of an added entity is not escaped again.
std::string xml_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// A cell without a t attribute holds a number. The value is inserted unescaped and unchecked, so a
// test can choose its exact spelling.
std::string number_cell(const std::string& ref, const std::string& value) {
    return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}

// Inline text needs no shared string table. The preserve attribute keeps leading and trailing
// spaces.
std::string text_cell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xml_text(text) + "</t></is></c>";
}

std::string row(std::uint32_t number, const std::vector<std::string>& cells) {
    std::string out = "<row r=\"" + std::to_string(number) + "\">";
    for (const auto& cell : cells) out += cell;
    return out + "</row>";
}

std::vector<std::uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string read_file(const std::string& path) {
    // Binary mode keeps line ends as they are stored, so the string matches the file byte for
    // byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace kestrel::workbook::testing
