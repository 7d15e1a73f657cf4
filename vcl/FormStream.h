#pragma once
// The binary form stream, the way the programs carry their form descriptions:
//
//   "TPF0", then the form as one object:
//   object     class name, object name (short strings), properties, 0, child objects, 0
//   property   name (short string), value
//   value      a type byte (TValueType) and its data, integers little-endian
//
// A short string is a length byte and that many bytes. The text form (FormParser.h) is the
// source the build converts to this (FormWriter.h).

#include <cstdint>
#include <string_view>

#include "FormTree.h"

inline constexpr std::string_view kFormStreamSignature = "TPF0";

enum class TValueType : std::uint8_t {
    Null = 0,        // not a value: the byte that ends a list
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    String = 6,      // short string
    Ident = 7,       // short string
    False = 8,       // the identifiers False and True, no data
    True = 9,
    Binary = 10,     // 32-bit length, then the bytes
    Set = 11,        // short strings, ended by an empty one
    LongString = 12, // 32-bit length, then the bytes
    Int64 = 19,
};

// The object tree of a form stream. A stream that is not one, ends early or goes on after the
// form raises an Exception naming the component or property and the offset of the fault.
TObjectEntry ReadFormStream(std::string_view stream);
