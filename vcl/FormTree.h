#pragma once
// The object tree of a form description, as the text form and the binary form stream both
// give it: objects with their class, name, properties and child objects.

#include <cstdint>
#include <string>
#include <vector>

// How deep objects may nest in a description, the form itself being the first level.
constexpr int kMaxObjectNesting = 64;

struct TValue {
    enum class Kind { Integer, String, Ident, Set, Binary };
    Kind Type = Kind::Integer;
    std::int64_t Integer = 0;
    std::string Text;                // String, Ident, and Binary's bytes
    std::vector<std::string> Items;  // Set

    friend bool operator==(const TValue&, const TValue&) = default;
};

struct TPropertyEntry {
    std::string Name;  // dotted: Font.Height
    TValue Value;

    friend bool operator==(const TPropertyEntry&, const TPropertyEntry&) = default;
};

struct TObjectEntry {
    std::string Name;
    std::string ClassName;
    std::vector<TPropertyEntry> Properties;
    std::vector<TObjectEntry> Children;

    friend bool operator==(const TObjectEntry&, const TObjectEntry&) = default;
};
