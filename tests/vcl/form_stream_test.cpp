// The binary form stream: the bytes the writer gives each kind of value, the tree read back from
// them, and the error each kind of broken stream or unwritable tree raises.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "FormStream.h"
#include "FormWriter.h"
#include "sysutils.h"

namespace {

using namespace std::string_literals;

// The helpers fill TValue in member order: kind, integer, text, then set items.
TValue Integer(std::int64_t n) { return {TValue::Kind::Integer, n, {}, {}}; }
TValue Text(TValue::Kind kind, std::string text) { return {kind, 0, std::move(text), {}}; }
TValue Set(std::vector<std::string> items) { return {TValue::Kind::Set, 0, {}, std::move(items)}; }

// A form of one property; what the stream holds around that property's value.
TObjectEntry FormWith(const TValue& value) { return {"Form1", "TForm1", {{"P", value}}, {}}; }
// The stream holds the signature, then each name with a one-byte length: class TForm1 (6), object
// Form1 (5) and property P (1). The literal is split after \x05 because a hex escape would
// otherwise take in the following 'F'. The same split appears wherever a name starts with a hex
// digit.
const std::string kBeforeValue = "TPF0\x06TForm1\x05" "Form1\x01P"s;
// The first zero byte ends the form's properties and the second ends its child objects.
const std::string kAfterValue = "\0\0"s;

struct ValueCase {
    const char* what;
    TValue value;
    std::string bytes;  // the type byte and the data
};

// 255 is the longest length a one-byte prefix can hold, and 256 is one past it.
const std::string k255 = std::string(255, 'x');
const std::string k256 = std::string(256, 'y');

// The type bytes are 02/03/04/13 for 8-, 16-, 32- and 64-bit integers in little-endian order, and
// 06 and 0C for strings with a 1-byte or 4-byte length. 07 is an identifier, 08 and 09 are exactly
// False and True, 0B is a set of short strings ended by an empty one, and 0A is binary data with a
// 4-byte length. For example, -129 is 0xFF7F and is written 7F FF.
const ValueCase kValues[] = {
    {"zero", Integer(0), "\x02\x00"s},
    {"largest int8", Integer(127), "\x02\x7F"s},
    {"smallest int8", Integer(-128), "\x02\x80"s},
    {"just past int8", Integer(128), "\x03\x80\x00"s},
    {"just below int8", Integer(-129), "\x03\x7F\xFF"s},
    {"largest int16", Integer(32767), "\x03\xFF\x7F"s},
    {"smallest int16", Integer(-32768), "\x03\x00\x80"s},
    {"just past int16", Integer(32768), "\x04\x00\x80\x00\x00"s},
    {"just below int16", Integer(-32769), "\x04\xFF\x7F\xFF\xFF"s},
    {"largest int32", Integer(2147483647), "\x04\xFF\xFF\xFF\x7F"s},
    {"smallest int32", Integer(-2147483648LL), "\x04\x00\x00\x00\x80"s},
    {"just past int32", Integer(2147483648LL), "\x13\x00\x00\x00\x80\x00\x00\x00\x00"s},
    {"just below int32", Integer(-2147483649LL), "\x13\xFF\xFF\xFF\x7F\xFF\xFF\xFF\xFF"s},
    {"smallest int64", Integer(std::numeric_limits<std::int64_t>::min()),
     "\x13\x00\x00\x00\x00\x00\x00\x00\x80"s},
    {"empty string", Text(TValue::Kind::String, ""), "\x06\x00"s},
    {"string", Text(TValue::Kind::String, "It's \xC4\x8D"), "\x06\x07It's \xC4\x8D"s},
    {"longest short string", Text(TValue::Kind::String, k255), "\x06\xFF"s + k255},
    {"long string", Text(TValue::Kind::String, k256), "\x0C\x00\x01\x00\x00"s + k256},
    {"identifier", Text(TValue::Kind::Ident, "bsNone"), "\x07\x06" "bsNone"s},
    {"False", Text(TValue::Kind::Ident, "False"), "\x08"s},
    {"True", Text(TValue::Kind::Ident, "True"), "\x09"s},
    {"identifier not quite True", Text(TValue::Kind::Ident, "true"), "\x07\x04true"s},
    {"empty set", Set({}), "\x0B\x00"s},
    {"set", Set({"fsBold", "fsItalic"}), "\x0B\x06" "fsBold\x08" "fsItalic\x00"s},
    {"empty binary", Text(TValue::Kind::Binary, ""), "\x0A\x00\x00\x00\x00"s},
    {"binary", Text(TValue::Kind::Binary, "\x00\xFF\x00"s), "\x0A\x03\x00\x00\x00\x00\xFF\x00"s},
};

TEST(FormStream, EachValueIsWrittenInItsSmallestTypeAndReadBack)
{
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.what);
        const TObjectEntry form = FormWith(c.value);
        const std::string stream = WriteFormStream(form);
        // The whole stream is compared, which checks the bytes around the value as well as the
        // value itself. Reading it back must give an equal tree.
        EXPECT_EQ(stream, kBeforeValue + c.bytes + kAfterValue);
        EXPECT_EQ(ReadFormStream(stream), form);
    }
}

// Each object is written as class, name, properties, a zero byte, children, then a zero byte.
// Image1's "\x00\x00" ends its properties and its empty child list. The lone zero after it closes
// Panel1, and the final one closes the form.
TEST(FormStream, NestedObjectsAreWrittenDepthFirstAndReadBack)
{
    const TObjectEntry form{"Form1", "TForm1", {{"Left", Integer(1)}},
        {{"Panel1", "TPanel", {}, {{"Image1", "TImage", {{"OnClick", Text(TValue::Kind::Ident, "Go")}}, {}}}},
         {"Button1", "TButton", {}, {}}}};
    const std::string stream = WriteFormStream(form);
    EXPECT_EQ(stream, "TPF0\x06TForm1\x05" "Form1\x04Left\x02\x01\x00"
                      "\x06TPanel\x06Panel1\x00"
                      "\x06TImage\x06Image1\x07OnClick\x07\x02Go\x00\x00"
                      "\x00"
                      "\x07TButton\x07" "Button1\x00\x00"
                      "\x00"s);
    EXPECT_EQ(ReadFormStream(stream), form);
}

// Objects nested that many levels below the form.
TObjectEntry Nested(int levels)
{
    TObjectEntry form{"Form1", "TForm1", {}, {}};
    // The pointer stays valid because each step only appends to the new child's own vector, never
    // to a vector it already points into.
    TObjectEntry* innermost = &form;
    for (int i = 0; i < levels; ++i) {
        innermost->Children.push_back({"Panel" + std::to_string(i), "TPanel", {}, {}});
        innermost = &innermost->Children.back();
    }
    return form;
}

// The stream of objects nested that many levels below the form, each without properties.
std::string NestedStream(int levels)
{
    // The form has no properties, hence the zero byte right after its name.
    std::string stream = "TPF0\x06TForm1\x05" "Form1\x00"s;
    for (int i = 0; i < levels; ++i)
        stream += "\x06TPanel\x01P\x00"s;
    // These levels + 1 zero bytes close every panel's child list and then the form's.
    return stream + std::string(levels + 1, '\0');
}

struct BrokenStream {
    const char* what;
    std::string stream;
    std::vector<std::string> message_names;
};

// The form with one property Left, whose value is given; the stream ends after it.
std::string Left(const std::string& value) { return "TPF0\x06TForm1\x05" "Form1\x04Left"s + value; }

// This is a complete form with no properties and no children, 19 bytes in all.
const std::string kEmptyForm = "TPF0\x06TForm1\x05" "Form1\x00\x00"s;

// Lengths are read as unsigned 32-bit numbers: FF FF FF FF is 4294967295 and 00 00 00 80 is
// 2147483648. "a second form" drops the signature from its copy, so the reader sees only bytes
// left over after Form1.
const BrokenStream kBrokenStreams[] = {
    {"empty", "", {"signature TPF0 missing"}},
    {"the text form", "object Form1: TForm1\nend\n", {"signature TPF0 missing"}},
    {"signature only", "TPF0", {"class name of the form", "byte 4"}},
    {"no form", "TPF0\x00"s, {"no form"}},
    {"class name cut short", "TPF0\x06TFo", {"class name", "6 bytes", "past the end"}},
    {"object name missing", "TPF0\x06TForm1", {"name of an object"}},
    {"value missing", Left(""), {"Form1.Left", "a value"}},
    {"unknown value type", Left("\x05"), {"Form1.Left", "unknown value type 5", "byte 22"}},
    {"null as a value", Left("\x00"s), {"Form1.Left", "unknown value type 0"}},
    {"int16 cut short", Left("\x03\x01"), {"Form1.Left", "16-bit number"}},
    {"int32 cut short", Left("\x04\x01\x02\x03"), {"Form1.Left", "32-bit number"}},
    {"int64 cut short", Left("\x13\x01\x02\x03\x04"), {"Form1.Left", "64-bit number"}},
    {"string past the end", Left("\x06\x05" "abc"), {"Form1.Left", "string (5 bytes)", "past the end"}},
    {"long string past the end", Left("\x0C\xFF\xFF\xFF\xFF" "abc"),
     {"Form1.Left", "long string (4294967295 bytes)", "past the end"}},
    {"binary past the end", Left("\x0A\x00\x00\x00\x80"s), {"Form1.Left", "binary data (2147483648 bytes)"}},
    {"length of binary cut short", Left("\x0A\x10\x00"s), {"Form1.Left", "32-bit number"}},
    {"set never ended", Left("\x0B\x06" "fsBold"), {"Form1.Left", "end of the set"}},
    {"properties never ended", Left("\x02\x01"), {"Form1", "end of the properties"}},
    {"objects never ended", "TPF0\x06TForm1\x05" "Form1\x00"s, {"Form1", "end of the child objects"}},
    {"child never ended", "TPF0\x06TForm1\x05" "Form1\x00\x06TImage\x06Image1\x00"s,
     {"Image1", "end of the child objects"}},
    {"bytes after the form", kEmptyForm + "\x00"s, {"1 byte after the end of Form1"}},
    {"a second form", kEmptyForm + kEmptyForm.substr(4), {"bytes after the end of Form1"}},
    {"objects nested too deep", NestedStream(kMaxObjectNesting), {"nested deeper than 64"}},
};

TEST(FormStream, EachBrokenStreamRaisesAnErrorThatSaysWhere)
{
    for (const BrokenStream& broken : kBrokenStreams) {
        SCOPED_TRACE(broken.what);
        try {
            // A case that raises nothing is recorded as a failure, and the loop then goes on to
            // the next case.
            ReadFormStream(broken.stream);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            for (const std::string& name : broken.message_names)
                EXPECT_NE(error.Message().find(name), std::string::npos)
                    << "message: " << error.Message() << "\nexpected to contain: " << name;
        }
    }
}

struct UnwritableTree {
    const char* what;
    TObjectEntry form;
    std::vector<std::string> message_names;
};

// A name longer than 255 bytes cannot fit its one-byte length. An empty name would be written as a
// single zero byte, which the stream already uses to end a list. Long object names appear in the
// message cut to their first 32 bytes and then "...".
const UnwritableTree kUnwritable[] = {
    {"class name too long", {"Form1", k256, {}, {}}, {"Form1", "class name", "longer than 255 bytes"}},
    {"object name too long", {"Form1", "TForm1", {}, {{k256, "TImage", {}, {}}}},
     {"object name " + k256.substr(0, 32) + "...", "longer than 255 bytes"}},
    {"property name too long", {"Form1", "TForm1", {{k256, Integer(1)}}, {}}, {"Form1.yyyy", "property name"}},
    {"identifier too long", FormWith(Text(TValue::Kind::Ident, k256)), {"Form1.P", "identifier"}},
    {"set element too long", FormWith(Set({"fsBold", k256})), {"Form1.P", "set element"}},
    {"empty class name", {"Form1", "TForm1", {}, {{"Image1", "", {}, {}}}}, {"Image1", "empty class name"}},
    {"empty property name", {"Form1", "TForm1", {{"", Integer(1)}}, {}}, {"Form1", "empty property name"}},
    {"empty set element", FormWith(Set({""})), {"Form1.P", "empty set element"}},
    {"objects nested too deep", Nested(kMaxObjectNesting), {"Panel63", "nested deeper than 64"}},
};

TEST(FormStream, ANameTheStreamCannotHoldRaisesAnErrorThatNamesIt)
{
    for (const UnwritableTree& tree : kUnwritable) {
        SCOPED_TRACE(tree.what);
        try {
            WriteFormStream(tree.form);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            for (const std::string& name : tree.message_names)
                EXPECT_NE(error.Message().find(name), std::string::npos)
                    << "message: " << error.Message() << "\nexpected to contain: " << name;
        }
    }
    // The deepest nesting there may be is written and read back.
    const TObjectEntry deepest = Nested(kMaxObjectNesting - 1);
    EXPECT_EQ(ReadFormStream(WriteFormStream(deepest)), deepest);
    EXPECT_NO_THROW(ReadFormStream(NestedStream(kMaxObjectNesting - 1)));
}

}  // namespace
