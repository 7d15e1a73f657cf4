#pragma once
// Files the tests carry inside them (see embed_file.cmake), and the binary form of descriptions
// the tests write as text.

#include <string>
#include <string_view>

#include "FormParser.h"
#include "FormWriter.h"

extern const std::string_view splash_jpg;
extern const std::string_view splash_ppm;      // djpeg -dct float
extern const std::string_view splash_236_ppm;  // djpeg -dct float -colors 236
// Each deliverable's window description: the text the build fills in, and the binary form
// stream it converts that to and links in.
extern const std::string_view vortelin_dfm;
extern const std::string_view sarvonik_dfm;
extern const std::string_view vortelin_form;
extern const std::string_view sarvonik_form;

// The binary form stream of a description in the text form, as the build converts it.
inline std::string BinaryForm(std::string_view text) { return WriteFormStream(ParseFormText(text)); }
