#pragma once
// Every failure of a workbook read or write starts with the word that tells the user what went
// wrong: "IoError: " (the file itself), "ZipError: " (not a zip container, a damaged one, or one
// that inflates to far more than any real workbook), "XmlError: " (a part that is not well-formed
// XML or not shaped like a workbook part), "Uft8Error: " (a part that is not UTF-8; the spelling
// is the product's own). Each word is written here alone; every layer of the module makes its
// failures through these.

#include <string_view>

#include "base/result.h"

namespace kestrel::workbook::package {

kestrel::Error io_failure(std::string_view text);
kestrel::Error zip_failure(std::string_view text);
kestrel::Error xml_failure(std::string_view text);
kestrel::Error utf8_failure(std::string_view text);

// What a part is or does: "XmlError: xl/styles.xml is not a style sheet".
kestrel::Error xml_failure(std::string_view part, std::string_view says);
kestrel::Error utf8_failure(std::string_view part, std::string_view says);
// What was found inside a part: "XmlError: xl/worksheets/sheet1.xml: cell E3 holds ...".
kestrel::Error xml_failure_in(std::string_view part, std::string_view what);

}  // namespace kestrel::workbook::package
