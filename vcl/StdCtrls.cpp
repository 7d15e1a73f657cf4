#include "StdCtrls.h"

#include "FormReader.h"

bool TButton::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "Caption")
        SetCaption(reader.ReadString());
    else if (name.starts_with("Font."))
        return FFont.ReadProperty(name.substr(5), reader);
    else
        return TWinControl::ReadProperty(name, reader);
    return true;
}
