/*
 * Cuts a worksheet's XML in two, so that its rows can be rewritten as text while the rest is
 * edited as a small document tree. split_sheet divides what stands between the sheet data tags
 * into pieces, one for each child or stretch of text between children, and parses everything else
 * with a placeholder element where the rows were. The caller changes that skeleton (merged ranges,
 * dimension) and builds new rows from the pieces. join_sheet then serializes the skeleton and puts
 * the rows in the placeholder's place.
 */
#include "workbook/detail/writer/sheet_split.h"

#include "base/utf8.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/markup.h"

namespace kestrel::workbook::writer {

namespace {

using package::xml_failure;
using sheet::ends_name;
using sheet::tag_end;

// Has to end in "/>": join_sheet cuts off these two characters to get the text it searches for.
constexpr std::string_view kPlaceholder = "<kestrel-rows/>";

}  // namespace

Result<SplitSheet> split_sheet(std::string source, std::string_view part_name) {
    SplitSheet sheet;
    sheet.source = std::move(source);
    const std::string_view text = sheet.source;
    if (!utf8::is_valid(text)) {
        return package::utf8_failure(part_name, "is not valid UTF-8");
    }

    // The sheet data element: "<sheetData" or "<x:sheetData" followed by the end of its name.
    std::size_t open = std::string_view::npos;
    std::string qualified;
    for (std::size_t at = text.find("sheetData"); at != std::string_view::npos; at = text.find("sheetData", at + 1)) {
        const std::size_t after = at + 9;
        if (after >= text.size() || !ends_name(text[after])) continue;
        // Walks back over a possible prefix: in "<x:sheetData" it goes from the 's' to the 'x',
        // just behind '<'. A word that opens an attribute value meets the quote first and is
        // passed over.
        std::size_t lt = at;
        while (lt > 0 && text[lt - 1] != '<' && !ends_name(text[lt - 1]) && text[lt - 1] != '"') --lt;
        if (lt == 0 || text[lt - 1] != '<') continue;
        if (lt + 1 < text.size() && text[lt] == '/') continue;  // a closing tag
        open = lt - 1;
        qualified = std::string(text.substr(lt, after - lt));
        break;
    }
    if (open == std::string_view::npos) return xml_failure(part_name, "has no sheet data");
    const std::size_t colon = qualified.find(':');
    // The colon stays in the prefix ("x:"), so a qualified name is simply prefix plus local name.
    if (colon != std::string::npos) sheet.prefix = qualified.substr(0, colon + 1);

    const std::size_t start_end = tag_end(text, open);
    if (start_end == std::string_view::npos) return xml_failure(part_name, "is not well-formed XML");
    // tag_end gives the position after '>', so a self-closing tag has its '/' two before it:
    // "<sheetData/>" at 0 ends at 12, and text[10] is '/'. Both content bounds then stay at
    // start_end and no piece is made.
    const bool empty = text[start_end - 2] == '/';
    std::size_t content_end = start_end;
    std::size_t after_close = start_end;
    if (!empty) {
        const std::string close = "</" + qualified + ">";
        content_end = text.find(close, start_end);
        if (content_end == std::string_view::npos) return xml_failure(part_name, "is not well-formed XML");
        after_close = content_end + close.size();
    }

    // The rows never nest, and their texts hold no markup, so each child ends at its own end tag.
    for (std::size_t at = start_end; at < content_end;) {
        if (text[at] != '<') {
            const std::size_t next = text.find('<', at);
            const std::size_t end = next == std::string_view::npos || next > content_end ? content_end : next;
            sheet.pieces.push_back(text.substr(at, end - at));
            at = end;
            continue;
        }
        std::size_t end = std::string_view::npos;
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t close = text.find("-->", at);
            if (close != std::string_view::npos) end = close + 3;
        } else if (text.compare(at, 2, "<?") == 0) {
            const std::size_t close = text.find("?>", at);
            if (close != std::string_view::npos) end = close + 2;
        } else {
            const std::string_view name = sheet::start_tag_name(text, at);
            const std::size_t open_end = tag_end(text, at);
            if (open_end != std::string_view::npos && text[open_end - 2] == '/') {
                end = open_end;
            } else if (open_end != std::string_view::npos) {
                const std::string close = "</" + std::string(name) + ">";
                const std::size_t found = text.find(close, open_end);
                if (found != std::string_view::npos) end = found + close.size();
            }
        }
        // Catches a child whose end was not found and one whose end lies past the closing sheet
        // data tag; the latter would pull text that belongs to the skeleton into a piece.
        if (end == std::string_view::npos || end > content_end) {
            return xml_failure(part_name, "is not well-formed XML");
        }
        sheet.pieces.push_back(text.substr(at, end - at));
        at = end;
    }

    std::string skeleton;
    skeleton.reserve(start_end + (text.size() - after_close) + 64);
    // Drops "/>" or ">", so both forms end up with an opening tag: "<sheetData/>" becomes
    // "<sheetData><kestrel-rows/></sheetData>".
    skeleton.append(text.substr(0, empty ? start_end - 2 : start_end - 1));
    skeleton += '>';
    skeleton += kPlaceholder;
    skeleton += "</" + qualified + ">";
    skeleton.append(text.substr(after_close));
    if (Status parsed = package::parse_xml(part_name, skeleton, sheet.skeleton); !parsed) {
        return parsed.error();
    }
    if (package::local_name(sheet.skeleton.document_element()) != "worksheet") {
        return xml_failure(part_name, "is not a worksheet");
    }
    return sheet;
}

// The rows go in as they are, without escaping, so they have to be finished XML that uses the
// sheet's own prefix.
std::string join_sheet(const SplitSheet& sheet, std::string_view rows) {
    const std::string skeleton = package::xml_bytes(sheet.skeleton);
    // However the placeholder comes out ("<kestrel-rows/>", "<kestrel-rows />"), it ends at '>'.
    const std::size_t at = skeleton.find(kPlaceholder.substr(0, kPlaceholder.size() - 2));
    const std::size_t end = skeleton.find('>', at) + 1;
    std::string out;
    out.reserve(skeleton.size() + rows.size());
    out.append(skeleton, 0, at);
    out.append(rows);
    out.append(skeleton, end);
    return out;
}

}  // namespace kestrel::workbook::writer
