#pragma once
#include <memory>
#include <ostream>
#include <string>

namespace torvella::sim {

// Replaces one file so that a reader only ever sees the old file or the
// whole new one, never a half-written one:
//
//   TAtomicFile file("out.csv");
//   if (!file.Open()) fail(file.Error());     // nothing changed yet
//   file.Stream() << ...;
//   if (!file.Commit()) fail(file.Error());   // out.csv is the old one
//
// Open creates a temporary beside the destination (".out.csv.tmp-<id>",
// same directory, so the final rename cannot cross file systems); Commit
// flushes it, syncs it to disk (where it replaces a file that exists) and
// renames it over the destination. Any
// failure, Abort() or the destructor before a Commit removes the
// temporary and leaves the destination exactly as it was.
//
// A destination that is a symbolic link keeps its link: the file it leads
// to is the one replaced. A destination that exists but is not a regular
// file (/dev/null, a pipe, a terminal) cannot be replaced by a rename; it
// is written directly, as a stream would be. An existing file's permission
// bits are kept.
//
// A file written over a long time can be made visible while it grows:
// Publish(name) moves the open temporary to `name` beside it, so that an
// interrupted process leaves its work there; Keep() then ends the writing
// and leaves the file under that name instead of committing it. A failed
// Commit of a published file leaves it there too; only Abort() removes it.
class TAtomicFile {
 public:
  explicit TAtomicFile(std::string destination);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Checks the destination (not a directory, its directory writable) and
  // creates the temporary. False and Error() on failure.
  bool Open();
  // Where to write; valid after a successful Open.
  std::ostream& Stream();
  // Writes out what is buffered and syncs it to disk; false and Error()
  // when a write failed (a full disk, say).
  bool Sync();
  // Sync, close and rename over the destination. False and Error() on any
  // failure, the temporary then removed and the destination untouched.
  bool Commit();
  // Closes and removes the temporary; the destination stays as it was.
  void Abort();

  bool Publish(const std::string& name);
  bool Keep();

  // The destination as given, and the file a Commit replaces (links
  // followed).
  const std::string& Destination() const { return destination_; }
  const std::string& Target() const { return target_; }
  // The file being written (empty before Open and after the end).
  const std::string& Temporary() const { return temporary_; }
  // One line: what failed and where.
  const std::string& Error() const { return error_; }

 private:
  class TBuffer;
  bool Fail(const std::string& what, int error);
  bool Close();

  std::string destination_;
  std::string target_;
  std::string temporary_;
  std::string error_;
  bool direct_ = false;     // writing straight into a device or pipe
  bool replacing_ = false;  // a regular file is there to be replaced
  bool published_ = false;  // the temporary is under a name given to Publish
  int fd_ = -1;
  std::unique_ptr<TBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// The file a write to `path` ends up in: path itself, or where the chain
// of symbolic links it starts ends (a dangling link's target included).
std::string FollowLinks(const std::string& path);

}  // namespace torvella::sim
