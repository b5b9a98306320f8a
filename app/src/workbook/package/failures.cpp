/*
 * Builds the error values of the package code: failure() joins a category word and the text into
 * one string. The category is carried only as the start of the message, so changing a prefix
 * changes what callers see.
 */
#include "workbook/detail/package/failures.h"

#include <string>

namespace kestrel::workbook::package {

namespace {

constexpr std::string_view kIoError = "IoError: ";
constexpr std::string_view kZipError = "ZipError: ";
constexpr std::string_view kXmlError = "XmlError: ";
constexpr std::string_view kUtf8Error = "Uft8Error: ";

kestrel::Error failure(std::string_view word, std::string_view first, std::string_view joint = {},
                       std::string_view second = {}) {
    std::string text;
    text.reserve(word.size() + first.size() + joint.size() + second.size());
    text.append(word).append(first).append(joint).append(second);
    return kestrel::Error{std::move(text)};
}

}  // namespace

kestrel::Error io_failure(std::string_view text) { return failure(kIoError, text); }
kestrel::Error zip_failure(std::string_view text) { return failure(kZipError, text); }
kestrel::Error xml_failure(std::string_view text) { return failure(kXmlError, text); }
kestrel::Error utf8_failure(std::string_view text) { return failure(kUtf8Error, text); }

// A single space joins the two, so `says` must read on with the part name as its subject:
// "XmlError: xl/workbook.xml is not a workbook part".
kestrel::Error xml_failure(std::string_view part, std::string_view says) { return failure(kXmlError, part, " ", says); }
kestrel::Error utf8_failure(std::string_view part, std::string_view says) {
    return failure(kUtf8Error, part, " ", says);
}
// The colon suits a `what` that is a statement of its own about something inside the part.
kestrel::Error xml_failure_in(std::string_view part, std::string_view what) {
    return failure(kXmlError, part, ": ", what);
}

}  // namespace kestrel::workbook::package
