#pragma once
// The text form syntax of form descriptions, the form they are written in; the build converts
// them into the binary form stream the programs read (FormStream.h, FormWriter.h):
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

#include <string_view>

#include "FormTree.h"

// The object tree of a description, before any component exists. Malformed text raises an
// Exception naming the line and what was expected there, as do objects nested deeper than
// kMaxObjectNesting.
TObjectEntry ParseFormText(std::string_view text);
