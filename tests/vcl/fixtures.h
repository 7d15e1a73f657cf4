#pragma once
// Files the tests carry inside them (see embed_file.cmake).

#include <string_view>

extern const std::string_view splash_jpg;
extern const std::string_view splash_ppm;      // djpeg -dct float
extern const std::string_view splash_236_ppm;  // djpeg -dct float -colors 236
extern const std::string_view vortelin_dfm;
extern const std::string_view sarvonik_dfm;
