#pragma once
// Our own JSON reader. The texts of its syntax errors are shown to the user, so they and the
// positions they name are fixed: "EOF while parsing a value at line 1 column 0".

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace kestrel {

// The whole text of the error for input that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Nesting deeper than this fails with "recursion limit exceeded".
inline constexpr int kMaxJsonDepth = 127;

// Parses one JSON value that fills the whole text (white space around it allowed).
// Numbers: digits only and at most 18446744073709551615 give an unsigned integer; a negative
// integer gives a signed one; a fraction, an exponent, -0 or a larger integer gives a double.
// Objects keep their members in text order; of two equal names the later value counts.
Result<Json> parse_json(std::string_view text);

// The same, for text already known to be valid UTF-8.
Result<Json> parse_valid_utf8_json(std::string_view text);

// Receives the values of a JSON text in text order, for a reader that builds something other
// than a Json value (and so never holds the whole document). Objects and arrays arrive as begin,
// their elements (an object's each after its key), then end. Duplicate names are passed on as
// they stand: later-wins is the receiver's to apply.
class JsonHandler {
public:
    virtual ~JsonHandler() = default;
    virtual void begin_object() = 0;
    virtual void begin_array() = 0;
    // Ends the innermost open object or array.
    virtual void end() = 0;
    virtual void key(std::string&& name) = 0;
    // The string's text, escapes decoded; valid only during the call.
    virtual void string(std::string_view text) = 0;
    // null, true, false or a number, typed as parse_json types it.
    virtual void scalar(Json&& value) = 0;
};

// The same syntax and error texts as parse_valid_utf8_json, reported to handler. On a syntax
// error the handler has seen the values before it; the caller discards what it built.
Status parse_valid_utf8_json(std::string_view text, JsonHandler& handler);

}  // namespace kestrel
