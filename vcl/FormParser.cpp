/*
 * Reads the text form of a form description into an object tree by recursive descent.
 * ParseFormText runs one TParser over the text, reads the root object, and then requires that only
 * blanks remain. The parser's position and line counter are shared by every read. SkipBlanks is
 * the only place the line counter advances, and each error carries that line through Malformed.
 */
#include "FormParser.h"

#include <array>
#include <cctype>
#include <limits>

#include "sysutils.h"

namespace {

// Marked noreturn, so callers that report an error need no value or return after the call.
[[noreturn]] void Malformed(int line, const std::string& detail)
{
    throw Exception("Form description, line " + std::to_string(line) + ": " + detail);
}

// The characters are cast to unsigned char because passing a negative char to the <cctype>
// functions is undefined.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Returns -1 for any character that is not a hex digit, and callers test for this with < 0.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// HexDigit for every byte value, for the long runs of digits of binary data.
constexpr std::array<signed char, 256> kHexDigits = [] {
    // Every byte that is not a hex digit maps to -1. The OR of two entries is therefore negative
    // exactly when either byte is not a digit, which ReadBinary tests in one step.
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<signed char>(HexDigit(static_cast<char>(c)));
    return table;
}();

int DecimalDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Encodes in one to three bytes, which is enough because ReadString rejects codes above 0xFFFF.
// For example, #233 (0xE9) becomes 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the text one token at a time; whitespace and line ends separate tokens.
class TParser {
public:
    explicit TParser(std::string_view text) : FText(text) {}

    // Reads the header "object Name: Class", then property assignments and child objects in any
    // order until "end". nesting counts levels, with the root at 1.
    TObjectEntry ReadObject(int nesting = 1)
    {
        SkipBlanks();
        TObjectEntry entry;
        const int line = FLine;
        // Peek is tested first so that text that is not a name reports "'object' expected" rather
        // than ReadName's generic "name expected".
        if (!IsIdentStart(Peek()) || ReadName() != "object")
            Malformed(line, "'object' expected");
        if (nesting > kMaxObjectNesting)
            Malformed(line, "objects nested deeper than " + std::to_string(kMaxObjectNesting));
        entry.Name = ReadName();
        Expect(':');
        entry.ClassName = ReadName();
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                Malformed(FLine, "'end' of " + entry.Name + " missing");
            // The start is saved so that, when the word is "object", the position can be rewound
            // and the recursive call reads the keyword itself.
            const std::size_t start = FPos;
            // A dotted name is read here so that property names like Font.Height come through.
            // "end" and "object" match only as whole undotted words.
            const std::string word = ReadDottedName();
            if (word == "end")
                return entry;
            if (word == "object") {
                FPos = start;
                entry.Children.push_back(ReadObject(nesting + 1));
                continue;
            }
            Expect('=');
            entry.Properties.push_back({word, ReadValue()});
        }
    }

    void ExpectEnd()
    {
        SkipBlanks();
        if (!AtEnd())
            Malformed(FLine, "text after the final 'end'");
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    // At the end of the text Peek returns '\0', which no token test accepts, so every reading loop
    // stops there.
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

    void SkipBlanks()
    {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(FText[FPos]))) {
            if (FText[FPos] == '\n')
                ++FLine;
            ++FPos;
        }
    }

    void Expect(char c)
    {
        SkipBlanks();
        if (Peek() != c)
            Malformed(FLine, std::string("'") + c + "' expected");
        ++FPos;
    }

    std::string ReadName()
    {
        SkipBlanks();
        if (!IsIdentStart(Peek()))
            Malformed(FLine, "name expected");
        const std::size_t start = FPos;
        while (IsIdentChar(Peek()))
            ++FPos;
        return std::string(FText.substr(start, FPos - start));
    }

    std::string ReadDottedName()
    {
        std::string name = ReadName();
        while (Peek() == '.') {
            ++FPos;
            name += '.' + ReadName();
        }
        return name;
    }

    // The first character picks the kind: '-', '$' or a digit starts an integer, a quote or '#'
    // starts a string, a letter or '_' an identifier, '[' a set and '{' binary data.
    TValue ReadValue()
    {
        SkipBlanks();
        TValue value;
        const char c = Peek();
        if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
            value.Type = TValue::Kind::Integer;
            value.Integer = ReadInteger();
        } else if (c == '\'' || c == '#') {
            value.Type = TValue::Kind::String;
            value.Text = ReadString();
        } else if (IsIdentStart(c)) {
            value.Type = TValue::Kind::Ident;
            value.Text = ReadName();
        } else if (c == '[') {
            value.Type = TValue::Kind::Set;
            ++FPos;
            SkipBlanks();
            // An empty set "[]" gives a Set value with no items.
            if (Peek() == ']') {
                ++FPos;
                return value;
            }
            // Each set element must be a name followed by either ']' or ','. The closing ']' is
            // consumed after the loop.
            for (;;) {
                value.Items.push_back(ReadName());
                SkipBlanks();
                if (Peek() == ']')
                    break;
                Expect(',');
            }
            ++FPos;
        } else if (c == '{') {
            value.Type = TValue::Kind::Binary;
            ++FPos;
            value.Text = ReadBinary();
        } else {
            Malformed(FLine, "value expected");
        }
        return value;
    }

    // Reads an optional '-', then an optional '$' for hex, then the digits. The magnitude is
    // capped at 0xFFFFFFFF while it is being read, so "-$FFFFFFFF" is the lowest value accepted.
    // For example, "$1F" gives 31.
    std::int64_t ReadInteger()
    {
        const std::size_t start = FPos;
        const bool negative = Peek() == '-';
        if (negative)
            ++FPos;
        const bool hex = Peek() == '$';
        if (hex)
            ++FPos;
        std::int64_t value = 0;
        int digits = 0;
        for (;; ++digits, ++FPos) {
            const int digit = hex ? HexDigit(Peek()) : DecimalDigit(Peek());
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + digit;
            if (value > std::numeric_limits<std::uint32_t>::max())
                Malformed(FLine, "number too large");
        }
        // Rejects a lone "-" or "$" (no digits) and numbers run into a name or a dot, such as
        // "12ab" or "1.5".
        if (digits == 0 || IsIdentChar(Peek()) || Peek() == '.')
            Malformed(FLine, "bad number " + std::string(FText.substr(start, FPos + 1 - start)));
        return negative ? -value : value;
    }

    // Quoted pieces and #nnn characters, written next to each other.
    std::string ReadString()
    {
        // Adjacent pieces are joined into one string: 'a'#233'b' gives a, the UTF-8 bytes for 233,
        // then b.
        std::string text;
        for (;;) {
            if (Peek() == '\'') {
                for (++FPos;; ++FPos) {
                    if (AtEnd() || Peek() == '\n')
                        Malformed(FLine, "unterminated string");
                    if (Peek() == '\'') {
                        // A doubled quote moves onto the second quote, which the next line then
                        // appends as a single quote character.
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'')
                            ++FPos;
                        else
                            break;
                    }
                    text += Peek();
                }
                // Steps past the closing quote.
                ++FPos;
            } else if (Peek() == '#') {
                ++FPos;
                unsigned long code = 0;
                int digits = 0;
                // At most six digits are read, so the code cannot overflow before the 0xFFFF
                // check.
                for (; DecimalDigit(Peek()) >= 0 && digits < 6; ++digits, ++FPos)
                    code = code * 10 + DecimalDigit(Peek());
                if (digits == 0 || code > 0xFFFF)
                    Malformed(FLine, "bad character code");
                AppendUtf8(text, code);
            } else {
                return text;
            }
        }
    }

    // Called just after the '{'. It decodes hex digit pairs up to the '}', and blanks and line
    // ends may appear anywhere between the digits. The reserve assumes two characters per byte up
    // to the first '}'.
    std::string ReadBinary()
    {
        std::string bytes;
        const std::size_t end = FText.find('}', FPos);
        if (end != std::string_view::npos)
            bytes.reserve((end - FPos) / 2);
        int high = -1;
        for (;; ++FPos) {
            // Whole pairs of digits, the bulk of a picture's data, go straight in.
            if (high < 0) {
                const auto* text = reinterpret_cast<const unsigned char*>(FText.data());
                std::size_t pos = FPos;
                while (pos + 1 < FText.size()) {
                    const int first = kHexDigits[text[pos]], second = kHexDigits[text[pos + 1]];
                    if ((first | second) < 0)
                        break;
                    bytes.push_back(static_cast<char>(first << 4 | second));
                    pos += 2;
                }
                FPos = pos;
            }
            SkipBlanks();
            if (AtEnd())
                Malformed(FLine, "'}' missing");
            if (Peek() == '}')
                break;
            const int digit = HexDigit(Peek());
            if (digit < 0)
                Malformed(FLine, "hex digit expected");
            // high keeps the first digit of a pair until its second digit arrives after a blank.
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high * 16 + digit);
                high = -1;
            }
        }
        if (high >= 0)
            Malformed(FLine, "odd number of hex digits");
        // Steps past the '}'.
        ++FPos;
        return bytes;
    }

    // A view into the caller's text, so that text must outlive the parser, as it does within
    // ParseFormText.
    std::string_view FText;
    std::size_t FPos = 0;
    // Counts from 1 and is incremented by SkipBlanks for each '\n' it passes.
    int FLine = 1;
};

}  // namespace

TObjectEntry ParseFormText(std::string_view text)
{
    TParser parser(text);
    TObjectEntry root = parser.ReadObject();
    // Rejects anything other than blanks after the root object's "end".
    parser.ExpectEnd();
    return root;
}
