#pragma once
// Building a form from its description: the components of the classes it names, their
// properties, and the form's published fields and handlers bound by name. A class, property,
// value or handler the program does not know raises an Exception that names it.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Classes.h"
#include "FormTree.h"

class TForm;

// Gives the form its name, properties and controls from the description, a binary form stream
// (FormStream.h), and binds its published fields and handlers. The description's root class
// must be the form's class.
void ReadComponent(TForm& form, std::string_view stream);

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
