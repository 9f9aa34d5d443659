/*
 * Writes every every_-th picture as a numbered PNG under dir_, which Prepare creates and checks
 * beforehand. Both methods return false on failure and leave the reason in error_.
 */
#include "frames.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "model/png_writer.h"

namespace torvella::sim {

bool TFrameWriter::Prepare() {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_)) {
    error_ = "cannot create the frame directory '" + dir_ + "'" + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

bool TFrameWriter::After(long long stepsDone, const TRasterPresentation& picture) {
  if (stepsDone % every_ != 0) return true;
  char name[32];
  // Numbers count frames written, not steps; a failed write leaves next_ alone.
  std::snprintf(name, sizeof name, "frame-%06lld.png", next_);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  std::ofstream out(path, std::ios::binary);
  bool ok = out && WritePng(picture.ComposedPicture(), out);
  // Closing flushes buffered bytes, so a late write error shows in the test below.
  out.close();
  if (!ok || !out) {
    error_ = "writing '" + path + "' failed";
    return false;
  }
  ++next_;
  return true;
}

}  // namespace torvella::sim
