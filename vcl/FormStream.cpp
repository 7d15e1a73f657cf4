/*
 * Decodes a binary form stream into an object tree. TStreamReader walks the bytes front to back
 * with one position. Every primitive read checks the remaining length first, so a short stream
 * raises an error instead of reading past the end. FWhere follows the object or property being
 * read so that Malformed can name it together with the byte offset. ReadForm checks the signature,
 * reads exactly one object, and then requires the stream to end.
 */
#include "FormStream.h"

#include <string>

#include "sysutils.h"

namespace {

// Reads the stream front to back; every read checks that the bytes it takes are there.
class TStreamReader {
public:
    explicit TStreamReader(std::string_view stream) : FStream(stream) {}

    TObjectEntry ReadForm()
    {
        // substr returns fewer bytes when the stream is shorter than the signature, so the
        // comparison fails instead of reading out of range.
        if (FStream.substr(0, kFormStreamSignature.size()) != kFormStreamSignature)
            Malformed("signature " + std::string(kFormStreamSignature) + " missing");
        FPos = kFormStreamSignature.size();
        TObjectEntry form;
        if (!ReadObject(form, 1))
            Malformed("no form in the stream");
        // Cleared so that an error about trailing bytes does not name the last object read.
        FWhere.clear();
        // FPos never passes the stream size, because every read checks first, so this subtraction
        // cannot wrap.
        if (const std::size_t left = FStream.size() - FPos; left > 0)
            Malformed(std::to_string(left) + (left == 1 ? " byte" : " bytes") +
                      " after the end of " + form.Name);
        return form;
    }

private:
    [[noreturn]] void Malformed(const std::string& detail) const
    {
        std::string where = "Form description";
        if (!FWhere.empty())
            where += ", " + FWhere;
        throw Exception(where + " (byte " + std::to_string(FPos) + "): " + detail);
    }

    // Reads an object into entry; false at the 0 byte that ends a list of objects.
    bool ReadObject(TObjectEntry& entry, int nesting)
    {
        const char* what = nesting == 1 ? "the class name of the form"
                                        : "a child object or the end of the child objects";
        entry.ClassName = ReadShortString(what);
        // A zero length byte where a class name should be is the 0 that ends a list of objects.
        if (entry.ClassName.empty())
            return false;
        entry.Name = ReadShortString("the name of an object");
        FWhere = entry.Name;
        // Checked after the name is read so that the error names the object that is too deep.
        if (nesting > kMaxObjectNesting)
            Malformed("objects nested deeper than " + std::to_string(kMaxObjectNesting));
        for (;;) {
            std::string name = ReadShortString("a property name or the end of the properties");
            if (name.empty())
                break;
            FWhere = entry.Name + "." + name;
            entry.Properties.push_back({std::move(name), ReadValue()});
            FWhere = entry.Name;
        }
        for (;;) {
            TObjectEntry child;
            if (!ReadObject(child, nesting + 1))
                break;
            entry.Children.push_back(std::move(child));
            // Restores the parent's name, which the child overwrote in FWhere.
            FWhere = entry.Name;
        }
        return true;
    }

    TValue ReadValue()
    {
        TValue value;
        const auto type = static_cast<TValueType>(ReadByte("a value"));
        switch (type) {
        // Casting the unsigned bits to the signed type of the same width sign-extends them, so an
        // Int8 byte 0xF5 gives -11. Type stays at its default Integer in these four cases.
        case TValueType::Int8: value.Integer = static_cast<std::int8_t>(ReadUnsigned(1)); break;
        case TValueType::Int16: value.Integer = static_cast<std::int16_t>(ReadUnsigned(2)); break;
        case TValueType::Int32: value.Integer = static_cast<std::int32_t>(ReadUnsigned(4)); break;
        case TValueType::Int64: value.Integer = static_cast<std::int64_t>(ReadUnsigned(8)); break;
        case TValueType::String:
            value.Type = TValue::Kind::String;
            value.Text = ReadShortString("a string");
            break;
        case TValueType::LongString:
            value.Type = TValue::Kind::String;
            value.Text = ReadBytes(ReadUnsigned(4), "a long string");
            break;
        case TValueType::Ident:
            value.Type = TValue::Kind::Ident;
            value.Text = ReadShortString("an identifier");
            break;
        // False and True carry no data and become identifiers, as they do in the text form.
        case TValueType::False:
        case TValueType::True:
            value.Type = TValue::Kind::Ident;
            value.Text = type == TValueType::True ? "True" : "False";
            break;
        case TValueType::Set:
            value.Type = TValue::Kind::Set;
            for (;;) {
                std::string item = ReadShortString("a set element or the end of the set");
                if (item.empty())
                    break;
                value.Items.push_back(std::move(item));
            }
            break;
        case TValueType::Binary:
            value.Type = TValue::Kind::Binary;
            value.Text = ReadBytes(ReadUnsigned(4), "binary data");
            break;
        default:
            // Steps back so the reported offset is that of the type byte itself. This also covers
            // a 0 byte where a value should be.
            --FPos;
            Malformed("unknown value type " + std::to_string(static_cast<int>(type)));
        }
        return value;
    }

    std::uint8_t ReadByte(const char* what)
    {
        if (FPos >= FStream.size())
            Malformed(std::string("the stream ends where ") + what + " should be");
        return static_cast<std::uint8_t>(FStream[FPos++]);
    }

    // A little-endian number of that many bytes.
    std::uint64_t ReadUnsigned(int bytes)
    {
        // Compares against the remaining length rather than adding to FPos, so the check cannot
        // overflow.
        if (FStream.size() - FPos < static_cast<std::size_t>(bytes))
            Malformed("the stream ends inside a " + std::to_string(bytes * 8) + "-bit number");
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<std::uint8_t>(FStream[FPos + i])} << (8 * i);
        FPos += bytes;
        return value;
    }

    std::string ReadBytes(std::uint64_t length, const char* what)
    {
        // A 32-bit length up to 4 GiB is compared against what remains, without adding it to FPos.
        if (length > FStream.size() - FPos)
            Malformed(std::string(what) + " (" + std::to_string(length) +
                      " bytes) runs past the end of the stream");
        std::string bytes(FStream.substr(FPos, length));
        FPos += length;
        return bytes;
    }

    // A length byte of 0 gives an empty string, which callers take as the end of a list.
    std::string ReadShortString(const char* what) { return ReadBytes(ReadByte(what), what); }

    std::string_view FStream;
    std::size_t FPos = 0;
    std::string FWhere;  // the component or property being read
};

}  // namespace

TObjectEntry ReadFormStream(std::string_view stream) { return TStreamReader(stream).ReadForm(); }
