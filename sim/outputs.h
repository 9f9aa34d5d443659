#pragma once
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace torvella::sim {

// The output files of one run, opened before the run starts so that a path
// that cannot be written is reported at once and not after a long run.
class TOutputs {
 public:
  // Opens name ("-" is standard output); returns nullptr and sets Error()
  // when it cannot be opened.
  std::ostream* Open(const std::string& name, bool binary = false);
  // Closes everything; returns false and sets Error() if any write failed.
  bool Close();
  // Removes the files this object created (after a failure).
  void Discard();
  const std::string& Error() const { return error_; }

 private:
  struct TFile {
    std::string Name;
    std::unique_ptr<std::ofstream> Stream;
  };
  std::vector<TFile> files_;
  std::string error_;
};

}  // namespace torvella::sim
