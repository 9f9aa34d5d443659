/*
 * Opens output files, keeps their streams until Close reports the first failure, and deletes the
 * files on Discard; standard output is handed out but not listed, so it is neither closed nor
 * removed.
 */
#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace torvella::sim {

std::ostream* TOutputs::Open(const std::string& name, bool binary) {
  if (name == "-") return &std::cout;
  auto stream = std::make_unique<std::ofstream>(name, binary ? std::ios::out | std::ios::binary : std::ios::out);
  if (!*stream) {
    error_ = "cannot write '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  files_.push_back({name, std::move(stream)});
  return files_.back().Stream.get();
}

bool TOutputs::Close() {
  bool ok = true;
  for (auto& f : files_) {
    f.Stream->close();
    // Closing writes out what is still buffered, so a failed write may show only here.
    if (f.Stream->fail() && ok) {
      error_ = "writing '" + f.Name + "' failed";
      ok = false;
    }
  }
  std::cout.flush();
  if (!std::cout && ok) {
    error_ = "writing to standard output failed";
    ok = false;
  }
  return ok;
}

void TOutputs::Discard() {
  for (auto& f : files_) {
    f.Stream->close();
    std::remove(f.Name.c_str());
  }
  files_.clear();
}

}  // namespace torvella::sim
