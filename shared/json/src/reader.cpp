/*
 * Turns JSON text into a stream of events and, for callers that want a tree, into a Json value.
 * Parser moves a cursor over the bytes and tells its builder about each key, value, begin and end;
 * DocumentBuilder nests these into one value, while HandlerBuilder passes them on to a
 * JsonHandler. A builder relies on the order Parser keeps: a member's key before its value, and
 * one end for each begin. On a syntax error Parser only records a message and a byte offset;
 * render works out line and column afterwards, so text without errors costs no line counting.
 */
#include "json/reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/utf8.h"
#include "plain_run.h"

namespace kestrel {

namespace {

// Which text an error shows, and whether its position is that of the last byte consumed or of
// the byte after it (the one the parser was looking at).
enum class Where { Consumed, Peeked };

struct SyntaxError {
    // Only the pointer is kept, so the text has to outlive the parser; fail is given string
    // literals.
    const char* message;
    std::size_t offset;  // bytes of the text before the error position
};

std::string render(std::string_view text, const SyntaxError& error) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error.offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return std::string(error.message) + " at line " + std::to_string(line) + " column " +
           std::to_string(error.offset - line_start);
}

// An open array or object of the document being built. Large objects get a name index so that a
// file with very many members in one object does not take quadratic time.
struct Frame {
    Json value;
    // Name of the member whose value is still to come; unused in arrays. It waits in the frame
    // because that value may be an object with keys of its own.
    std::string key;
    // Maps a name to its position in the member list; null while the object is small. The
    // positions stay right because members are only appended or overwritten in place, never
    // removed.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> names;
};

// An object with fewer members is searched by a plain scan, one with this many or more through the
// index.
constexpr std::size_t kIndexedObjectSize = 16;

// Builds the Json value of the text; of two equal names in one object the later value counts,
// in the place of the first.
struct DocumentBuilder {
    // Innermost open container last; empty again once the outermost one has ended.
    std::vector<Frame> stack;
    Json result;
    // The member count of the object that ended last at each depth: lists of rows are objects of
    // one shape, so the next object there gets room for as many members at once instead of
    // growing four times. Small objects only, so that one huge object costs its siblings nothing.
    std::vector<std::size_t> members_at_depth;

    void begin_array() {
        stack.emplace_back();
        stack.back().value = Json::array();
    }
    void begin_object() {
        // Taken before the push, so it equals the stack size that end sees after its pop, and both
        // use the same slot of members_at_depth.
        const std::size_t depth = stack.size();
        stack.emplace_back();
        stack.back().value = Json::object();
        if (depth < members_at_depth.size() && members_at_depth[depth] > 0) {
            stack.back().value.get_ref<Json::object_t&>().reserve(members_at_depth[depth]);
        }
    }
    void key(std::string&& name) { stack.back().key = std::move(name); }
    // Copies the text, since the view may point into the parser's reused buffer.
    void string(std::string_view text) { add(Json(std::string(text))); }
    void scalar(Json&& value) { add(std::move(value)); }
    void end() {
        // The value must leave its frame, and the frame the stack, before add runs: add puts it
        // into whatever frame is then on top, which has to be the parent.
        Json value = std::move(stack.back().value);
        stack.pop_back();
        if (value.is_object()) {
            const std::size_t depth = stack.size();
            if (members_at_depth.size() <= depth) members_at_depth.resize(depth + 1, 0);
            // A row of 5 members makes the next object at this depth reserve 5; a large object
            // stores 0, which means no reservation.
            members_at_depth[depth] = value.size() < kIndexedObjectSize ? value.size() : 0;
        }
        add(std::move(value));
    }

private:
    // Puts a complete value where it belongs: into result when nothing is open, at the end of an
    // open array, or under the pending key of an open object.
    void add(Json&& value) {
        if (stack.empty()) {
            result = std::move(value);
            return;
        }
        Frame& parent = stack.back();
        if (parent.value.is_array()) {
            parent.value.get_ref<Json::array_t&>().push_back(std::move(value));
        } else {
            add_member(parent, std::move(value));
        }
    }

    // Adds a member or, for a repeated name, overwrites the earlier value: {"a":1,"b":2,"a":3}
    // becomes {"a":3,"b":2}. It appends to the member list directly, so keeping the names unique
    // rests on the two lookups here.
    static void add_member(Frame& frame, Json&& value) {
        auto& members = frame.value.get_ref<Json::object_t&>();
        if (frame.names) {
            // members.size() is the position a new member is about to get, so the append has to
            // follow directly. The index holds its own copy of the name, which is why the frame's
            // can be moved into the member.
            auto [it, inserted] = frame.names->try_emplace(frame.key, members.size());
            if (inserted) {
                members.emplace_back(std::move(frame.key), std::move(value));
            } else {
                (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
            }
            return;
        }
        for (auto& member : members) {
            if (member.first == frame.key) {
                member.second = std::move(value);
                return;
            }
        }
        members.emplace_back(frame.key, std::move(value));
        // Happens once per object, when its 16th distinct name has been added: all members so far
        // are indexed, and later calls take the branch above.
        if (members.size() >= kIndexedObjectSize) {
            frame.names = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t k = 0; k < members.size(); ++k)
                frame.names->emplace((members.begin() + static_cast<std::ptrdiff_t>(k))->first, k);
        }
    }
};

// The syntax of JSON text, reported value by value to a builder (DocumentBuilder or a
// JsonHandler). Iterative, with an explicit stack, so no input can recurse.
template <class Builder>
class Parser {
public:
    // Keeps a view of the text and a reference to builder, so both must outlive the parser. Bytes
    // are read as unsigned, so those from 0x80 up compare as large and not as negative.
    Parser(std::string_view text, Builder& builder)
        : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), b_(builder) {}

    // Returns false and sets error_ on a syntax error.
    bool parse() {
        std::vector<Open> stack;
        // One more than the limit, because the test follows the decrement: 127 nested brackets
        // leave 1, and the 128th brings 0 and fails. Closing a container gives its level back, so
        // only nesting counts, not the number of containers.
        int remaining_depth = kMaxJsonDepth + 1;

        // What the loop expects next. A complete value falls through to the end of the loop; an
        // opening bracket, or an element or key that has just been announced, uses continue, as
        // its value is still to come.
        enum class Next { Value, ArrayElement, ObjectMember } next = Next::Value;
        for (;;) {
            if (next == Next::Value) {
                skip_ws();
                if (i_ == n_) return fail("EOF while parsing a value", Where::Peeked);
                unsigned char c = s_[i_];
                switch (c) {
                    case 'n':
                        ++i_;
                        if (!ident("ull")) return false;
                        b_.scalar(Json(nullptr));
                        break;
                    case 't':
                        ++i_;
                        if (!ident("rue")) return false;
                        b_.scalar(Json(true));
                        break;
                    case 'f':
                        ++i_;
                        if (!ident("alse")) return false;
                        b_.scalar(Json(false));
                        break;
                    case '-': {
                        // number wants the sign consumed and steps back over it for the start of
                        // the literal. A first digit, in the default case, is left for number to
                        // read.
                        ++i_;
                        Json value;
                        if (!number(false, value)) return false;
                        b_.scalar(std::move(value));
                        break;
                    }
                    case '"': {
                        ++i_;
                        std::string_view text;
                        if (!string_value(text)) return false;
                        b_.string(text);
                        break;
                    }
                    case '[':
                    case '{':
                        if (--remaining_depth == 0) return fail("recursion limit exceeded", Where::Peeked);
                        ++i_;
                        stack.push_back(Open{c == '{'});
                        if (c == '[') {
                            b_.begin_array();
                            next = Next::ArrayElement;
                        } else {
                            b_.begin_object();
                            next = Next::ObjectMember;
                        }
                        continue;
                    default:
                        if (c >= '0' && c <= '9') {
                            Json value;
                            if (!number(true, value)) return false;
                            b_.scalar(std::move(value));
                        } else {
                            return fail("expected value", Where::Peeked);
                        }
                }
            } else if (next == Next::ArrayElement) {
                unsigned char c = 0;
                Step step = next_in_container(stack, remaining_depth, ']', "EOF while parsing a list",
                                              "expected `,` or `]`", c);
                if (step == Step::Failed) return false;
                if (step == Step::Element) {
                    // next_in_container tests for the closing bracket before anything else, so it
                    // can turn up here only after a comma, as in [1,].
                    if (c == ']') return fail("trailing comma", Where::Peeked);
                    next = Next::Value;
                    continue;
                }
            } else {  // ObjectMember
                unsigned char c = 0;
                Step step = next_in_container(stack, remaining_depth, '}', "EOF while parsing an object",
                                              "expected `,` or `}`", c);
                if (step == Step::Failed) return false;
                if (step == Step::Element) {
                    // Has to come before the quote test, or {"a":1,} would be reported as a key
                    // that is no string.
                    if (c == '}') return fail("trailing comma", Where::Peeked);
                    if (c != '"') return fail("key must be a string", Where::Peeked);
                    ++i_;
                    // string appends, and key_ may still hold the previous name: the builder
                    // receives it by rvalue reference but need not take it.
                    key_.clear();
                    if (!string(key_)) return false;
                    skip_ws();
                    if (i_ == n_) return fail("EOF while parsing an object", Where::Peeked);
                    if (s_[i_] != ':') return fail("expected `:`", Where::Peeked);
                    ++i_;
                    b_.key(std::move(key_));
                    next = Next::Value;
                    continue;
                }
            }

            // A value is complete: it is the whole text, or the next element of its container.
            if (stack.empty()) {
                skip_ws();
                if (i_ != n_) return fail("trailing characters", Where::Peeked);
                return true;
            }
            // Also reached when a container has closed. Its entry is popped by then, so back() is
            // its parent, whose next element is due.
            next = stack.back().is_object ? Next::ObjectMember : Next::ArrayElement;
        }
    }

    const SyntaxError& error() const { return error_; }

private:
    // Closed: the container has ended and counts as a complete value. Element: the cursor is on
    // the first byte of the next element, also returned in c. Failed: error_ is set.
    enum class Step { Closed, Element, Failed };

    struct Open {
        bool is_object;
        // True until an element starts. Until then a comma is not taken as a separator, so [,1]
        // fails with "expected value" at the comma.
        bool first = true;
    };

    // After an opening bracket or an element: either the container closes, or the next element
    // starts at c, after a comma unless it is the first.
    Step next_in_container(std::vector<Open>& stack, int& remaining_depth, unsigned char close, const char* eof_message,
                           const char* comma_message, unsigned char& c) {
        // This reference dies with the pop_back below, so nothing after that may use open.
        Open& open = stack.back();
        skip_ws();
        if (i_ == n_) {
            fail(eof_message, Where::Peeked);
            return Step::Failed;
        }
        c = s_[i_];
        if (c == close) {
            ++i_;
            stack.pop_back();
            ++remaining_depth;
            b_.end();
            return Step::Closed;
        }
        if (c == ',' && !open.first) {
            ++i_;
            skip_ws();
            // After a comma an element is due, so text that ends here gets the message for a
            // missing value, in objects too, instead of eof_message.
            if (i_ == n_) {
                fail("EOF while parsing a value", Where::Peeked);
                return Step::Failed;
            }
            c = s_[i_];
        } else if (open.first) {
            open.first = false;
        } else {
            fail(comma_message, Where::Peeked);
            return Step::Failed;
        }
        return Step::Element;
    }

    // Always returns false, so that callers can write return fail(...). A peeked position includes
    // the byte under the cursor, except at the end of the text, where there is none: empty text
    // gives offset 0.
    bool fail(const char* message, Where where) {
        error_ = {message, where == Where::Consumed ? i_ : std::min(n_, i_ + 1)};
        return false;
    }

    void skip_ws() {
        // Indented text holds long runs of blanks: eight at a time while they last.
        constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
        while (i_ < n_) {
            unsigned char c = s_[i_];
            if (c == ' ') {
                // All bytes of kBlanks are equal, so the comparison holds in either byte order.
                std::uint64_t word;
                while (n_ - i_ >= 8 && (std::memcpy(&word, s_ + i_, 8), word == kBlanks)) i_ += 8;
                while (i_ < n_ && s_[i_] == ' ') ++i_;
                continue;
            }
            if (c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }

    // Zero stands for the end of the text. It is no digit, point, sign or exponent letter, so
    // number can look ahead without testing for the end each time.
    int peek_or_null() const { return i_ < n_ ? s_[i_] : 0; }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // Called with the first letter consumed. A wrong byte is consumed before failing, so "nulx" is
    // reported at column 4, and "nul" as ending at column 3.
    bool ident(const char* rest) {
        for (const char* p = rest; *p; ++p) {
            if (i_ == n_) return fail("EOF while parsing a value", Where::Consumed);
            unsigned char c = s_[i_++];
            if (c != static_cast<unsigned char>(*p)) return fail("expected ident", Where::Consumed);
        }
        return true;
    }

    // Called after an optional minus sign has been consumed.
    bool number(bool positive, Json& value) {
        // The literal given to strtod has to include the minus sign.
        std::size_t start = positive ? i_ : i_ - 1;
        if (i_ == n_) return fail("EOF while parsing a value", Where::Consumed);
        unsigned char first = s_[i_++];
        std::uint64_t significand = 0;
        bool overflowed = false;
        if (first == '0') {
            // A leading zero stands alone: 01 fails at the 1, while 0.1 and 0e5 go on.
            if (is_digit(peek_or_null())) return fail("invalid number", Where::Peeked);
        } else if (first >= '1' && first <= '9') {
            significand = first - '0';
            while (is_digit(peek_or_null())) {
                std::uint64_t digit = s_[i_] - '0';
                // Tested before multiplying, so the result never wraps. With 1844674407370955161
                // read, a 5 still fits and gives 18446744073709551615, but a 6 sets overflowed.
                if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    overflowed = true;
                    break;
                }
                significand = significand * 10 + digit;
                ++i_;
            }
            // Beyond 64 bits the digits still belong to the number, which becomes a double.
            while (overflowed && is_digit(peek_or_null())) ++i_;
        } else {
            return fail("invalid number", Where::Consumed);
        }

        bool is_float = overflowed;
        // Whether the digits before any exponent are all zero; it decides what an exponent past 32
        // bits leads to.
        bool zero_significand = significand == 0 && !overflowed;
        if (peek_or_null() == '.') {
            is_float = true;
            ++i_;
            std::size_t digits = 0;
            while (is_digit(peek_or_null())) {
                if (s_[i_] != '0') zero_significand = false;
                ++i_;
                ++digits;
            }
            if (digits == 0) {
                // "1." at the end of the text is unfinished, "1.x" is wrong.
                return fail(i_ < n_ ? "invalid number" : "EOF while parsing a value", Where::Peeked);
            }
        }
        int c = peek_or_null();
        if (c == 'e' || c == 'E') {
            is_float = true;
            ++i_;
            bool positive_exp = true;
            c = peek_or_null();
            if (c == '+' || c == '-') {
                positive_exp = c == '+';
                ++i_;
            }
            if (i_ == n_) return fail("EOF while parsing a value", Where::Consumed);
            unsigned char d = s_[i_++];
            if (!is_digit(d)) return fail("invalid number", Where::Consumed);
            std::int64_t exp = d - '0';
            while (is_digit(peek_or_null())) {
                ++i_;
                exp = exp * 10 + (s_[i_ - 1] - '0');
                // Tested at each digit, so exp stays below about ten times the limit and cannot
                // overflow 64 bits. 1e2147483648 fails, while 1e-2147483648 and 0e2147483648 both
                // give 0.0.
                if (exp > std::numeric_limits<std::int32_t>::max()) {
                    // An exponent past 32 bits: zero stays zero, tiny goes to zero, huge fails.
                    if (!zero_significand && positive_exp) return fail("number out of range", Where::Consumed);
                    while (is_digit(peek_or_null())) ++i_;
                    value = positive ? 0.0 : -0.0;
                    return true;
                }
            }
        }

        if (!is_float) {
            if (positive) {
                value = significand;
            } else if (significand == 0) {
                value = -0.0;  // -0 is no integer
            } else if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                // Negating in unsigned arithmetic also covers 9223372036854775808, the magnitude
                // of the smallest int64_t, which has no positive int64_t counterpart.
                value = static_cast<std::int64_t>(0 - significand);
            } else {
                // Below the signed range the value is rounded: -9223372036854775809 becomes the
                // double -9223372036854775808.0.
                value = -static_cast<double>(significand);
            }
            return true;
        }

        // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
        std::string literal(reinterpret_cast<const char*>(s_ + start), i_ - start);
        errno = 0;
        double d = std::strtod(literal.c_str(), nullptr);
        // 1e400 becomes infinity, which JSON cannot express, and fails; 1e-400 becomes zero and is
        // kept.
        if (std::isinf(d)) return fail("number out of range", Where::Consumed);
        value = d;
        return true;
    }

    bool hex_escape(std::uint32_t& n) {
        if (n_ - i_ < 4) {
            i_ = n_;
            return fail("EOF while parsing a string", Where::Consumed);
        }
        n = 0;
        for (int k = 0; k < 4; ++k) {
            int v = ascii::hex_value(static_cast<char>(s_[i_++]));
            if (v < 0) return fail("invalid escape", Where::Consumed);
            n = (n << 4) | static_cast<std::uint32_t>(v);
        }
        return true;
    }

    // Called after the opening quote; leaves the position after the closing quote. A string
    // without escapes is its own text; any other is decoded into text_.
    bool string_value(std::string_view& out) {
        // On this path the view points into the parsed text and nothing is copied. If the run
        // stops at anything but a quote, i_ has not moved and string scans from the same place
        // again.
        const std::size_t run = json_detail::plain_run(reinterpret_cast<const char*>(s_ + i_), n_ - i_);
        if (i_ + run < n_ && s_[i_ + run] == '"') {
            out = std::string_view(reinterpret_cast<const char*>(s_ + i_), run);
            i_ += run + 1;
            return true;
        }
        // One buffer serves all strings with escapes, so the view in out lasts only until the next
        // of them is read.
        text_.clear();
        if (!string(text_)) return false;
        out = text_;
        return true;
    }

    // Called after the opening quote; leaves the position after the closing quote.
    bool string(std::string& out) {
        // Each round copies one run of plain bytes, then deals with the byte that stopped it: the
        // closing quote, a backslash or a control character.
        for (;;) {
            std::size_t run = i_;
            i_ += json_detail::plain_run(reinterpret_cast<const char*>(s_ + i_), n_ - i_);
            out.append(reinterpret_cast<const char*>(s_ + run), i_ - run);
            if (i_ == n_) return fail("EOF while parsing a string", Where::Consumed);
            unsigned char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                // plain_run stops at nothing else, so c is below 0x20 here. For a raw line end the
                // position is column 0 of the line after it.
                return fail("control character (\\u0000-\\u001F) found while parsing a string", Where::Consumed);
            }
            if (i_ == n_) return fail("EOF while parsing a string", Where::Consumed);
            unsigned char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t n1 = 0;
                    if (!hex_escape(n1)) return false;
                    // This range is the second half of a surrogate pair and cannot come first.
                    if (n1 >= 0xDC00 && n1 <= 0xDFFF)
                        return fail("lone leading surrogate in hex escape", Where::Consumed);
                    if (n1 >= 0xD800 && n1 <= 0xDBFF) {
                        for (char expected : {'\\', 'u'}) {
                            if (i_ == n_) return fail("EOF while parsing a string", Where::Consumed);
                            if (s_[i_] != static_cast<unsigned char>(expected))
                                return fail("unexpected end of hex escape", Where::Consumed);
                            ++i_;
                        }
                        std::uint32_t n2 = 0;
                        if (!hex_escape(n2)) return false;
                        if (n2 < 0xDC00 || n2 > 0xDFFF)
                            return fail("lone leading surrogate in hex escape", Where::Consumed);
                        utf8::append(out, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
                    } else {
                        utf8::append(out, n1);
                    }
                    break;
                }
                default:
                    return fail("invalid escape", Where::Consumed);
            }
        }
    }

    const unsigned char* s_;
    std::size_t n_;
    Builder& b_;
    // The cursor: index of the next byte to read, at most n_.
    std::size_t i_ = 0;
    std::string key_;
    std::string text_;
    SyntaxError error_{"", 0};
};

// Lets the parser call a JsonHandler's virtual members as it calls a builder's.
struct HandlerBuilder {
    JsonHandler& handler;
    void begin_array() { handler.begin_array(); }
    void begin_object() { handler.begin_object(); }
    void key(std::string&& name) { handler.key(std::move(name)); }
    void string(std::string_view text) { handler.string(text); }
    void scalar(Json&& value) { handler.scalar(std::move(value)); }
    void end() { handler.end(); }
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
    // Checked first, because the parser copies bytes from 0x80 up into strings without examining
    // them. This error carries no position.
    if (!utf8::is_valid(text)) return Error{std::string(kInvalidUtf8Text)};
    return parse_valid_utf8_json(text);
}

Result<Json> parse_valid_utf8_json(std::string_view text) {
    DocumentBuilder builder;
    Parser parser(text, builder);
    try {
        if (!parser.parse()) return Error{render(text, parser.error())};
    } catch (const std::bad_alloc&) {
        return Error{"out of memory while reading JSON"};
    }
    // result is a member and not a local variable, so without std::move the return would copy the
    // whole document.
    return std::move(builder.result);
}

Status parse_valid_utf8_json(std::string_view text, JsonHandler& handler) {
    HandlerBuilder builder{handler};
    Parser parser(text, builder);
    // This also covers memory running out inside the handler's own methods; other exceptions they
    // throw pass through to the caller.
    try {
        if (!parser.parse()) return Error{render(text, parser.error())};
    } catch (const std::bad_alloc&) {
        return Error{"out of memory while reading JSON"};
    }
    return {};
}

}  // namespace kestrel
