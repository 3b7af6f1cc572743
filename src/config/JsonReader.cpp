/*
 * Parses JSON text into JsonValue trees with a private recursive-descent Reader. Document reads
 * one value and then allows only blanks up to the end. Value picks Object, Array, String, Number
 * or a literal word by the first character, and the containers call back into Value one level
 * deeper. All steps share one byte offset and one line counter, which only SkipBlanks advances.
 * The first failure is kept in the public error field with its line, while each caller passes an
 * empty optional upward. ReadJson makes one Reader per call and copies that error out only when
 * reading failed.
 */
#include "JsonReader.h"

#include "Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace lw {
namespace {

// Value refuses a value at this depth and the top level is depth 0, so 64 nested containers still
// read and a 65th opening bracket fails.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    // Succeeds only when exactly one value fills the text, blanks aside; "1 2" fails at the 2 with
    // the after-the-document reason.
    std::optional<JsonValue> Document()
    {
        SkipBlanks();
        auto value = Value(0);
        if (!value)
            return std::nullopt;
        SkipBlanks();
        if (at_ != text_.size())
            return Fail("unexpected text after the document");
        return value;
    }

    JsonError error;

private:
    // Only the first reason is kept, so the broader messages of outer callers never replace the
    // precise one. The line is wherever line_ stands when the failure happens. It returns nullopt
    // so that every parser can write return Fail(...).
    std::nullopt_t Fail(std::string reason)
    {
        if (error.reason.empty())
            error = { line_, std::move(reason) };
        return std::nullopt;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    // Only space, tab, CR and LF count as blanks. Counting lines here alone is enough, because
    // String refuses a raw newline inside quotes.
    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char c = text_[at_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++at_;
        }
    }
    // How the current byte appears in messages: a printable ASCII character in quotes, any other
    // byte in hex, e.g. 0xC3 gives "byte 0xC3".
    std::string Shown() const
    {
        if (AtEnd())
            return "the end of the file";
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c >= 0x20 && c < 0x7F)
            return std::string("'") + static_cast<char>(c) + "'";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return std::string("byte ") + hex;
    }

    std::optional<JsonValue> Value(int depth)
    {
        // Checked before anything is consumed, so the message belongs to the value that is one
        // level too deep.
        if (depth >= kMaxDepth)
            return Fail("nested deeper than 64 levels");
        JsonValue out;
        // The caller has already skipped blanks, so this is the line of the value's first
        // character.
        out.line = line_;
        const char c = Peek();
        if (c == '{') {
            auto members = Object(depth);
            if (!members)
                return std::nullopt;
            out.value = std::move(*members);
        } else if (c == '[') {
            auto elements = Array(depth);
            if (!elements)
                return std::nullopt;
            out.value = std::move(*elements);
        } else if (c == '"') {
            auto text = String();
            if (!text)
                return std::nullopt;
            out.value = std::move(*text);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            auto number = Number();
            if (!number)
                return std::nullopt;
            out.value = *number;
        } else if (Word("true")) {
            out.value = true;
        } else if (Word("false")) {
            out.value = false;
        } else if (Word("null")) {
            out.value = JsonValue::Null {};
        } else {
            return Fail("expected a value, found " + Shown());
        }
        return out;
    }

    bool Word(std::string_view word)
    {
        // substr clamps at the end of the text, so a word cut short by the end does not match.
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue::Object> Object(int depth)
    {
        ++at_; // {
        JsonValue::Object members;
        std::unordered_set<std::string> names; // a hash each: a large object reads in linear time
        SkipBlanks();
        // An empty object is handled before the loop so that the loop can demand a name after
        // every comma; a comma right before '}' therefore fails as a missing name.
        if (Peek() == '}') {
            ++at_;
            return members;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"')
                return Fail("expected a member name in quotes, found " + Shown());
            const int nameLine = line_;
            auto name = String();
            if (!name)
                return std::nullopt;
            // The set holds each name read so far in this object, so a name repeated anywhere in
            // the same object is refused, while the same name inside a nested object is not.
            if (!names.insert(*name).second) {
                line_ = nameLine;
                return Fail("the name \"" + *name + "\" appears twice in one object");
            }
            SkipBlanks();
            if (Peek() != ':')
                return Fail("expected ':' after \"" + *name + "\", found " + Shown());
            ++at_;
            SkipBlanks();
            auto value = Value(depth + 1);
            if (!value)
                return std::nullopt;
            // members keeps document order; the set serves only the duplicate test.
            members.push_back({ std::move(*name), std::move(*value) });
            SkipBlanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == '}') {
                ++at_;
                return members;
            }
            return Fail("expected ',' or '}' in an object, found " + Shown());
        }
    }

    std::optional<JsonValue::Array> Array(int depth)
    {
        ++at_; // [
        JsonValue::Array elements;
        SkipBlanks();
        // An empty list is handled before the loop, so a trailing comma as in "[1,]" fails in
        // Value as a missing value.
        if (Peek() == ']') {
            ++at_;
            return elements;
        }
        for (;;) {
            SkipBlanks();
            auto value = Value(depth + 1);
            if (!value)
                return std::nullopt;
            elements.push_back(std::move(*value));
            SkipBlanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == ']') {
                ++at_;
                return elements;
            }
            return Fail("expected ',' or ']' in a list, found " + Shown());
        }
    }

    std::optional<unsigned> Hex4()
    {
        if (at_ + 4 > text_.size())
            return Fail("a \\u escape needs four hex digits");
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
        if (ec != std::errc() || end != text_.data() + at_ + 4)
            return Fail("a \\u escape needs four hex digits");
        at_ += 4;
        return value;
    }

    // Encodes a code point as one to four UTF-8 bytes, chosen by its size; e.g. 0xE9 gives
    // 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
    static void PutUtf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::string> String()
    {
        ++at_; // "
        std::string out;
        for (;;) {
            if (AtEnd())
                return Fail("a text in quotes does not end");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20)
                return Fail("a control character inside a text in quotes");
            // NextCodePoint checks bytes of 0x80 and above as UTF-8, and the bytes it steps over
            // are copied unchanged; only ASCII reaches the escape handling below.
            if (c >= 0x80) {
                const std::size_t start = at_;
                if (!NextCodePoint(text_, at_))
                    return Fail("bytes that are not UTF-8 text");
                out.append(text_.substr(start, at_ - start));
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // At the end of the text Peek gives '\0', which falls to the default case.
            const char e = Peek();
            ++at_;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto cp = Hex4();
                if (!cp)
                    return std::nullopt;
                if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                    if (!Word("\\u"))
                        return Fail("a lone surrogate in a \\u escape");
                    const auto low = Hex4();
                    if (!low)
                        return std::nullopt;
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return Fail("a lone surrogate in a \\u escape");
                    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                } else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
                    return Fail("a lone surrogate in a \\u escape");
                }
                PutUtf8(out, *cp);
                break;
            }
            default:
                // Steps back onto the escape letter so that the message shows it: \q gives "an
                // unknown escape \'q'".
                --at_;
                return Fail("an unknown escape \\" + Shown());
            }
        }
    }

    std::optional<double> Number()
    {
        // JSON's number grammar is checked by hand first, because from_chars alone would take
        // forms JSON forbids, such as 01 or 1.
        const std::size_t start = at_;
        if (Peek() == '-')
            ++at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (Peek() >= '0' && Peek() <= '9')
                ++at_;
            return at_ - from;
        };
        const std::size_t first = at_;
        const std::size_t whole = digits();
        if (whole == 0)
            return Fail("a number without digits");
        // Only a lone 0 may start with 0: "0", "0.5" and "-0" pass, while "01" and "-012" fail.
        if (whole > 1 && text_[first] == '0')
            return Fail("a number with a leading zero");
        if (Peek() == '.') {
            ++at_;
            if (digits() == 0)
                return Fail("a number without digits after its point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-')
                ++at_;
            if (digits() == 0)
                return Fail("a number without digits in its exponent");
        }
        // from_chars, not strtod: the window's locale may write numbers with a comma.
        double value = 0;
        // start includes any minus sign, which from_chars accepts, and the span is exactly the
        // characters the grammar took.
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        // A value too large for a double, such as 1e400, is refused rather than kept as infinity.
        if (ec == std::errc::result_out_of_range || !std::isfinite(value))
            return Fail("a number out of range");
        if (ec != std::errc() || end != text_.data() + at_)
            return Fail("a number that cannot be read");
        return value;
    }

    // A view, so the text given to the constructor must outlive the Reader.
    std::string_view text_;
    // Byte offset of the next unread character; it equals the text's size at the end.
    std::size_t at_ = 0;
    // Line of at_, counting from 1.
    int line_ = 1;
};

} // namespace

const JsonValue* JsonValue::Member(std::string_view name) const
{
    // A linear scan in document order that returns the first member with the name; a value that is
    // not an object gives nullptr.
    const Object* members = Members();
    if (members == nullptr)
        return nullptr;
    for (const auto& [key, member] : *members)
        if (key == name)
            return &member;
    return nullptr;
}

std::optional<JsonValue> ReadJson(std::string_view text, JsonError* error)
{
    Reader reader(text);
    auto value = reader.Document();
    // error is left untouched on success and may be null when the caller wants no reason.
    if (!value && error != nullptr)
        *error = reader.error;
    return value;
}

} // namespace lw
