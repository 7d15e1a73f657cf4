#pragma once
// Writing an object tree as the binary form stream (FormStream.h): how the build turns the text
// form of a description into what the programs link in.

#include <string>

#include "FormTree.h"

// The form stream of the tree: each integer in the smallest type that holds it, a string as a
// short string where it fits, the identifiers False and True as their own types. A name that
// does not fit a short string (or an empty one, which would end a list) raises an Exception
// that names it, as does nesting deeper than the reader takes.
std::string WriteFormStream(const TObjectEntry& form);
