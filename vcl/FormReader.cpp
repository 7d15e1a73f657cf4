/*
 * Builds a live form from a description. ReadComponent decodes the binary stream into an object
 * tree, checks that the root's class is the form's class, then gives the form its name and
 * properties. Each child entry is then handled recursively by ReadChild: create the component,
 * name it, parent it, read its properties, bind the form field of that name, then descend into its
 * children. TReader wraps one property entry; its accessors check the value's kind and range, and
 * report errors as "component.property".
 */
#include "FormReader.h"

#include <limits>

#include "ComponentClasses.h"
#include "Controls.h"
#include "FormStream.h"
#include "Forms.h"
#include "sysutils.h"

namespace {

// Uses one TReader per property. A component's ReadProperty returning false means it has no
// property of that name.
void ReadProperties(TForm& form, TComponent& component, const TObjectEntry& entry)
{
    for (const TPropertyEntry& property : entry.Properties) {
        TReader reader(form, component, property);
        if (!component.ReadProperty(property.Name, reader))
            reader.Fail("property " + property.Name + " does not exist");
    }
}

void ReadChild(TForm& form, TWinControl& parent, const TObjectEntry& entry)
{
    auto error = [&](const std::string& detail) {
        throw Exception("Error reading " + entry.Name + ": " + detail);
    };
    // Names must be unique within the form, and this includes the form's own name.
    if (form.FindComponent(entry.Name) || entry.Name == form.Name())
        error("a component named " + entry.Name + " already exists");
    // A null result means no class of that name is known.
    TComponent* component = CreateComponentOfClass(entry.ClassName, &form);
    if (!component)
        error("class " + entry.ClassName + " not found");
    // The name and the parent are set before the properties are read.
    component->SetName(entry.Name);
    auto* control = dynamic_cast<TControl*>(component);
    if (control)
        control->SetParent(&parent);
    ReadProperties(form, *component, entry);
    if (!form.BindField(entry.Name, component))
        error("field " + entry.Name + " of " + form.ClassName() + " does not take a " + entry.ClassName);
    // Only a TWinControl can hold children, and this is checked only when there are children.
    if (!entry.Children.empty()) {
        auto* container = dynamic_cast<TWinControl*>(component);
        if (!container)
            error(entry.ClassName + " cannot hold controls");
        for (const TObjectEntry& child : entry.Children)
            ReadChild(form, *container, child);
    }
}

}  // namespace

void ReadComponent(TForm& form, std::string_view stream)
{
    const TObjectEntry root = ReadFormStream(stream);
    if (root.ClassName != form.ClassName())
        throw Exception("Form description is of class " + root.ClassName + ", not " +
                        form.ClassName());
    form.SetName(root.Name);
    ReadProperties(form, form, root);
    for (const TObjectEntry& child : root.Children)
        ReadChild(form, form, child);
}

// Example message: "Error reading Button1.Caption: invalid value 12".
void TReader::Fail(const std::string& detail) const
{
    throw Exception("Error reading " + FComponent.Name() + "." + FEntry.Name + ": " + detail);
}

// Integers, strings and identifiers are shown as written, while sets and binary data are named
// only by their kind.
void TReader::InvalidValue() const
{
    const TValue& value = FEntry.Value;
    std::string shown;
    switch (value.Type) {
    case TValue::Kind::Integer: shown = std::to_string(value.Integer); break;
    case TValue::Kind::String: shown = "'" + value.Text + "'"; break;
    case TValue::Kind::Ident: shown = value.Text; break;
    case TValue::Kind::Set: shown = "a set"; break;
    case TValue::Kind::Binary: shown = "binary data"; break;
    }
    Fail("invalid value " + shown);
}

void TReader::Expect(TValue::Kind kind) const
{
    if (FEntry.Value.Type != kind)
        InvalidValue();
}

int TReader::ReadInteger() const
{
    Expect(TValue::Kind::Integer);
    // Stream and text integers are 64-bit, so anything outside the int range is an invalid value
    // here.
    if (FEntry.Value.Integer < std::numeric_limits<std::int32_t>::min() ||
        FEntry.Value.Integer > std::numeric_limits<std::int32_t>::max())
        InvalidValue();
    return static_cast<int>(FEntry.Value.Integer);
}

// Both the text identifiers False and True and the stream's False/True type bytes arrive as
// identifiers, giving 0 or 1. Any other identifier is an invalid value.
bool TReader::ReadBoolean() const { return ReadEnum({"False", "True"}) == 1; }

std::string TReader::ReadString() const
{
    Expect(TValue::Kind::String);
    return FEntry.Value.Text;
}

std::string TReader::ReadIdent() const
{
    Expect(TValue::Kind::Ident);
    return FEntry.Value.Text;
}

std::string_view TReader::ReadBinary() const
{
    Expect(TValue::Kind::Binary);
    return FEntry.Value.Text;
}

// Searches the names in order and returns the position of the match. An identifier that is not
// among them raises InvalidValue, which does not return.
int TReader::ReadEnum(std::initializer_list<const char*> names) const
{
    const std::string ident = ReadIdent();
    int index = 0;
    for (const char* name : names) {
        if (ident == name)
            return index;
        ++index;
    }
    InvalidValue();
}

// With names {a, b, c}, the set [a, c] gives 1 | 4 = 5. A repeated element sets the same bit
// again, and an unknown element raises an error naming it.
unsigned TReader::ReadSet(std::initializer_list<const char*> names) const
{
    Expect(TValue::Kind::Set);
    unsigned set = 0;
    for (const std::string& item : FEntry.Value.Items) {
        unsigned bit = 1;
        bool known = false;
        for (const char* name : names) {
            if (item == name) {
                set |= bit;
                known = true;
            }
            bit <<= 1;
        }
        if (!known)
            Fail("invalid set element " + item);
    }
    return set;
}

TNotifyEvent TReader::ReadMethod() const
{
    const std::string name = ReadIdent();
    TNotifyEvent handler = FForm.MethodAddress(name);
    // A null handler means the form publishes no handler of that name.
    if (!handler)
        Fail("handler " + name + " not found in " + FForm.ClassName());
    return handler;
}
