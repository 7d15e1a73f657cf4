#pragma once
// The text form syntax of form descriptions:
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
// Values are integers (also negative, or $hex), 'strings' (with '' for a quote and #nnn for a
// character), identifiers, sets [a, b] and binary data {hex digits, over any number of lines}.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The object tree of a description, before any component exists. Malformed text raises an
// Exception naming the line and what was expected there.
TObjectEntry ParseFormText(std::string_view text);
