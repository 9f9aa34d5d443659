#pragma once
#include <string>

#include "model/raster_presentation.h"

namespace torvella::lab {

// Writes the picture of a run as numbered PNG files, frame-000000.png,
// frame-000001.png, ..., one every `every` steps starting with the world
// as set up, so that "ffmpeg -i DIR/frame-%06d.png" reads them as a video.
class TFrameWriter {
 public:
  TFrameWriter(std::string dir, long long every) : dir_(std::move(dir)), every_(every) {}

  // Creates the directory if needed; false (and Error()) when it cannot.
  bool Prepare();
  // Called after set-up (stepsDone 0) and after every step; writes a frame
  // when stepsDone is a multiple of the spacing. False on a write failure.
  bool After(long long stepsDone, const TRasterPresentation& picture);
  const std::string& Error() const { return error_; }
  long long Written() const { return next_; }

 private:
  std::string dir_;
  long long every_;
  long long next_ = 0;
  std::string error_;
};

}  // namespace torvella::lab
