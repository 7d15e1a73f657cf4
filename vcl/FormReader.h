#pragma once
// Reading a form description: the text form syntax
//
//   object Form1: TForm1
//     Caption = 'VORTELIN 2.0'
//     Font.Height = -11
//     object Image1: TImage
//       Picture.Data = {0A544A50...}
//       OnClick = Button1Click
//     end
//   end
//
// Values are integers, 'strings' (with '' for a quote and #nnn for a character), identifiers,
// sets [a, b] and binary data {hex digits}. A malformed text, or a class, property, value or
// handler the program does not know, raises an Exception that names it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

class TForm;

struct TValue {
    enum class Kind { Integer, String, Ident, Set, Binary };
    Kind Type = Kind::Integer;
    std::int64_t Integer = 0;
    std::string Text;                // String, Ident, and Binary's bytes
    std::vector<std::string> Items;  // Set
};

struct TPropertyEntry {
    std::string Name;  // dotted: Font.Height
    TValue Value;
    int Line = 0;
};

struct TObjectEntry {
    std::string Name;
    std::string ClassName;
    int Line = 0;
    std::vector<TPropertyEntry> Properties;
    std::vector<TObjectEntry> Children;
};

// The object tree of a description, before any component exists.
TObjectEntry ParseFormText(std::string_view text);

// Gives the form its name, properties and controls from the description, and binds its
// published fields and handlers. The description's root class must be the form's class.
void ReadComponent(TForm& form, std::string_view text);

// One property being read, as a component's ReadProperty sees it.
class TReader {
public:
    TReader(TForm& form, const TComponent& component, const TPropertyEntry& entry)
        : FForm(form), FComponent(component), FEntry(entry) {}

    bool IsIdent() const { return FEntry.Value.Type == TValue::Kind::Ident; }

    int ReadInteger() const;
    bool ReadBoolean() const;
    std::string ReadString() const;
    std::string ReadIdent() const;
    std::string_view ReadBinary() const;
    // The index of the identifier among the names.
    int ReadEnum(std::initializer_list<const char*> names) const;
    // A set of the names, bit i standing for the i-th name.
    unsigned ReadSet(std::initializer_list<const char*> names) const;
    // The handler of that name among those the form publishes.
    TNotifyEvent ReadMethod() const;

    // Raises the error for a value this property does not take.
    [[noreturn]] void InvalidValue() const;
    // Raises an error about this property with the detail.
    [[noreturn]] void Fail(const std::string& detail) const;

private:
    void Expect(TValue::Kind kind) const;

    TForm& FForm;
    const TComponent& FComponent;
    const TPropertyEntry& FEntry;
};
