/*
 * Serialises an object tree into the binary form stream that ReadFormStream decodes. TStreamWriter
 * appends to one string: the signature, then the root object through recursive WriteObject calls.
 * Each value is written with the smallest type that holds it. Names, lengths and nesting that the
 * format cannot carry raise an Exception naming the object and property, shortened by Shown.
 */
#include "FormWriter.h"

#include <limits>

#include "FormStream.h"
#include "sysutils.h"

namespace {

// A name as an error message shows it: one that is too long to write, cut short.
std::string Shown(const std::string& name)
{
    // Names up to 40 bytes are shown whole, and longer ones are cut to 32 bytes plus "...", so a
    // 300-byte name is shown as 35 characters.
    return name.size() <= 40 ? name : name.substr(0, 32) + "...";
}

class TStreamWriter {
public:
    std::string Write(const TObjectEntry& form)
    {
        FStream = kFormStreamSignature;
        WriteObject(form, 1);
        // Moves the finished stream out, leaving FStream in a moved-from state.
        return std::move(FStream);
    }

private:
    [[noreturn]] static void Unwritable(const std::string& where, const std::string& detail)
    {
        throw Exception("Form description, " + where + ": " + detail);
    }

    void WriteObject(const TObjectEntry& entry, int nesting)
    {
        const std::string object = Shown(entry.Name);
        // Uses the same limit the readers check, so a written stream is not refused for its depth
        // when it is read back.
        if (nesting > kMaxObjectNesting)
            Unwritable(object, "objects nested deeper than " + std::to_string(kMaxObjectNesting));
        // The class name goes through WriteName because an empty one would be read back as the end
        // of an object list. The object name has no such role, so an empty one is allowed.
        WriteName(entry.ClassName, object, "class name");
        WriteShortString(entry.Name, object, "object name");
        for (const TPropertyEntry& property : entry.Properties) {
            const std::string where = object + "." + Shown(property.Name);
            WriteName(property.Name, where, "property name");
            WriteValue(property.Value, where);
        }
        // The first 0 ends the property list, and the second, after the children, ends the child
        // list.
        FStream += '\0';
        for (const TObjectEntry& child : entry.Children)
            WriteObject(child, nesting + 1);
        FStream += '\0';
    }

    void WriteValue(const TValue& value, const std::string& where)
    {
        switch (value.Type) {
        case TValue::Kind::Integer: WriteInteger(value.Integer); break;
        case TValue::Kind::String:
            // Strings of up to 255 bytes use a one-byte length, and longer strings use a 32-bit
            // length.
            if (value.Text.size() <= std::numeric_limits<std::uint8_t>::max()) {
                WriteType(TValueType::String);
                WriteShortString(value.Text, where, "string");
            } else {
                WriteType(TValueType::LongString);
                WriteLongBytes(value.Text, where);
            }
            break;
        case TValue::Kind::Ident:
            // False and True are written as bare type bytes, which ReadValue turns back into these
            // identifiers.
            if (value.Text == "False" || value.Text == "True") {
                WriteType(value.Text == "True" ? TValueType::True : TValueType::False);
            } else {
                WriteType(TValueType::Ident);
                WriteShortString(value.Text, where, "identifier");
            }
            break;
        case TValue::Kind::Set:
            WriteType(TValueType::Set);
            // Set elements must be non-empty, because an empty element marks the end of the set.
            for (const std::string& item : value.Items)
                WriteName(item, where, "set element");
            FStream += '\0';
            break;
        case TValue::Kind::Binary:
            WriteType(TValueType::Binary);
            WriteLongBytes(value.Text, where);
            break;
        }
    }

    // Picks the narrowest width that holds the value. For example, -11 becomes Int8 with byte
    // 0xF5, and 300 (0x012C) becomes Int16 with bytes 0x2C 0x01.
    void WriteInteger(std::int64_t value)
    {
        // The argument is used only for its type, so one lambda tests all three widths.
        auto fits = [value](auto limits) {
            using T = decltype(limits);
            return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
        };
        if (fits(std::int8_t{})) {
            WriteType(TValueType::Int8);
            // The cast keeps the two's-complement bits, and only the low bytes are written, which
            // the reader sign-extends again.
            WriteLittleEndian(static_cast<std::uint64_t>(value), 1);
        } else if (fits(std::int16_t{})) {
            WriteType(TValueType::Int16);
            WriteLittleEndian(static_cast<std::uint64_t>(value), 2);
        } else if (fits(std::int32_t{})) {
            WriteType(TValueType::Int32);
            WriteLittleEndian(static_cast<std::uint64_t>(value), 4);
        } else {
            WriteType(TValueType::Int64);
            WriteLittleEndian(static_cast<std::uint64_t>(value), 8);
        }
    }

    void WriteType(TValueType type) { FStream += static_cast<char>(type); }

    void WriteLittleEndian(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            FStream += static_cast<char>(value >> (8 * i) & 0xFF);
    }

    // A name in a list that an empty name ends: it must not be empty.
    void WriteName(const std::string& name, const std::string& where, const char* what)
    {
        // Empty names are refused here, because in a list an empty name would end the list early
        // when read back.
        if (name.empty())
            Unwritable(where, std::string("empty ") + what);
        WriteShortString(name, where, what);
    }

    void WriteShortString(const std::string& text, const std::string& where, const char* what)
    {
        // The length must fit the single length byte.
        if (text.size() > std::numeric_limits<std::uint8_t>::max())
            Unwritable(where, std::string(what) + " " + Shown(text) + " longer than 255 bytes");
        FStream += static_cast<char>(text.size());
        FStream += text;
    }

    void WriteLongBytes(const std::string& bytes, const std::string& where)
    {
        // The length must fit the 32-bit length field that precedes the bytes.
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
            Unwritable(where, "data longer than 4 GiB");
        WriteLittleEndian(bytes.size(), 4);
        FStream += bytes;
    }

    std::string FStream;
};

}  // namespace

std::string WriteFormStream(const TObjectEntry& form) { return TStreamWriter().Write(form); }
