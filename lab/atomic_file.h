#pragma once
#include <memory>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace torvella::lab {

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
// bits are kept. Open refuses, before anything is written, a destination
// that a rename could not replace: an immutable or append-only file, the
// root of a mount, another user's file in a sticky directory.
//
// A temporary's name fits wherever the destination's fits: for a name near
// the file system's limit it keeps only the start of the destination's
// name. A pipe with no reader is waited for only until a stop is asked
// (see TStopSignals). TReplaceRules below change how the temporary is named
// and what is done with a link at the destination.
//
// A file written over a long time can be made visible while it grows:
// Publish(name) moves the open temporary to `name` beside it, so that an
// interrupted process leaves its work there; Keep() then ends the writing
// and leaves the file under that name instead of committing it. A failed
// Commit of a published file leaves it there too; only Abort() removes it.
// How a TAtomicFile names its temporary and treats what it finds at its
// destination; the defaults suit a file the user names.
struct TReplaceRules {
  // Ends the temporary's name, for a writer that picks a file's kind by
  // its name (ffmpeg): ".gif" gives ".NAME.tmp-<id>.gif".
  std::string TemporarySuffix;
  // What is at the destination is replaced by the new file, whatever it
  // is (short of a directory): a symbolic link is not followed and a pipe
  // or device is not written to. For files written into a folder where
  // others may have put a name first (a run's frames), so that a link
  // planted at a frame's name cannot lead the write elsewhere.
  bool ReplaceTheName = false;
};

class TAtomicFile {
 public:
  explicit TAtomicFile(std::string destination, TReplaceRules rules = {});
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Checks the destination (not a directory, its directory writable) and
  // creates the temporary. False and Error() on failure. A pipe without a
  // reader is waited for until stopAsked() says to give up.
  bool Open(const std::function<bool()>& stopAsked = {});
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
  // Takes an exclusive lock on the file being written (flock, without
  // waiting); false when another process holds one. The lock lasts as long
  // as the file stays open, under whichever name it is published.
  bool TryLock();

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
  friend bool CommitAll(const std::vector<TAtomicFile*>& files, std::string& error);
  bool Fail(const std::string& what, int error);
  bool Close();
  // Sync and close, the temporary kept for the rename.
  bool Finish();
  // Renames the finished temporary over the target.
  bool Place();

  std::string destination_;
  TReplaceRules rules_;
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

// Commits several files so that either all replace their destinations or
// none does: every one is written out first; then each file to be replaced
// is kept under a hard link beside it until every rename is done, and put
// back if a later rename fails. (Where no hard link can be made the file
// cannot be put back; the checks of Open make such a late failure rare.)
// A published file is never removed by a failure: it is left under its
// published name. False and the first failure in error.
bool CommitAll(const std::vector<TAtomicFile*>& files, std::string& error);

// The file a write to `path` ends up in: path itself, or where the chain
// of symbolic links it starts ends (a dangling link's target included).
std::string FollowLinks(const std::string& path);

}  // namespace torvella::lab
