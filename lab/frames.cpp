#include "frames.h"

#include <cstdio>
#include <filesystem>
#include "atomic_file.h"
#include "model/png_writer.h"

namespace torvella::lab {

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
  std::snprintf(name, sizeof name, "frame-%06lld.png", next_);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  // Each frame appears whole or not at all, even when the disk fills up;
  // whatever name was in its place (a link someone planted among the
  // frames) is replaced, never written through.
  TReplaceRules byName;
  byName.ReplaceTheName = true;
  TAtomicFile out(path, byName);
  if (!out.Open()) {
    error_ = out.Error();
    return false;
  }
  const bool written = WritePng(picture.ComposedPicture(), out.Stream());
  if (!out.Commit() || !written) {
    error_ = out.Error().empty() ? "writing '" + path + "' failed" : out.Error();
    return false;
  }
  ++next_;
  return true;
}

}  // namespace torvella::lab
