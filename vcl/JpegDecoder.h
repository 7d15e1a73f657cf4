#pragma once
// Decoding a JPEG stream with libjpeg.

#include <string_view>

#include "platform.h"

// The whole picture at full size, decoded with the floating-point inverse DCT and smooth
// upsampling. With palette, quantised to at most 236 colours, one palette index per pixel.
// A stream libjpeg rejects raises Exception("JPEG error #<libjpeg's message code>").
platform::Image DecodeJpeg(std::string_view data, bool palette);
