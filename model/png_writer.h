#pragma once
#include <ostream>
#include <string>

#include "raster.h"

namespace torvella {

// Writes the image as an 8-bit RGB PNG. Returns false when the stream
// fails.
bool WritePng(const TRasterImage& image, std::ostream& out);

}  // namespace torvella
