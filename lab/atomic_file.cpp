#include "atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <thread>


namespace torvella::lab {

namespace fs = std::filesystem;

// A stream buffer over a file descriptor that remembers the first failed
// write, so that a full disk is told as such and not as a vague failure.
class TAtomicFile::TBuffer : public std::streambuf {
 public:
  explicit TBuffer(int fd) : fd_(fd) { setp(data_, data_ + sizeof data_); }

  int Errno() const { return errno_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    setp(data_, data_ + sizeof data_);
    return WriteAll(data_, n);
  }

  bool WriteAll(const char* s, std::size_t n) {
    if (errno_ != 0) return false;
    while (n > 0) {
      const ssize_t written = ::write(fd_, s, n);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        errno_ = written < 0 ? errno : ENOSPC;
        return false;
      }
      s += written;
      n -= static_cast<std::size_t>(written);
    }
    return true;
  }

  int fd_;
  int errno_ = 0;
  char data_[1 << 16];
};

std::string FollowLinks(const std::string& path) {
  fs::path p = path;
  // As many links as the kernel itself follows before giving up.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    const fs::path next = fs::path(link).is_absolute() ? fs::path(link) : p.parent_path() / link;
    // /proc/self/fd/1 and its kind lead to a pipe or socket by a name that
    // is no path ("pipe:[1234]"); such a link is the end of the road.
    struct stat there {};
    if (::lstat(next.c_str(), &there) != 0 && ::stat(p.c_str(), &there) == 0) break;
    p = next;
  }
  return p.string();
}

namespace {

fs::path DirectoryOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// A name beside target, ".NAME.TAG-PID-N" and then suffix, shortened at the
// front of NAME where the whole would be longer than the directory allows.
std::string SiblingName(const fs::path& target, const char* tag, const std::string& suffix = "") {
  static std::atomic<unsigned long long> counter{0};
  static const auto salt =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xffff;
  const fs::path dir = DirectoryOf(target);
  long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (max <= 0) max = 255;
  const std::string tail = std::string(".") + tag + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1) ^ salt) + suffix;
  std::string name = target.filename().string();
  const auto room = static_cast<std::size_t>(max) - 1 - tail.size();
  if (name.size() > room) name.resize(room);
  return (dir / ("." + name + tail)).string();
}

// Why a rename could not replace target (st: its status), before anything
// is written: the checks a rename makes that creating the temporary does
// not. 0 when nothing stands in the way.
int WhyNotReplaceable(const std::string& target, const struct stat& st) {
#if defined(FS_IOC_GETFLAGS)
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
#if defined(STATX_ATTR_MOUNT_ROOT)
    struct statx sx {};
    const bool mountRoot = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) == 0 &&
                           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#else
    const bool mountRoot = false;
#endif
    ::close(fd);
    if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) return EPERM;
    // A file bind-mounted over another cannot be renamed over.
    if (mountRoot) return EBUSY;
  }
#endif
  // In a sticky directory (/tmp) only the file's owner, the directory's
  // owner or root may replace a file.
  struct stat dir {};
  if (::geteuid() != 0 && ::stat(DirectoryOf(target).c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
      st.st_uid != ::geteuid() && dir.st_uid != ::geteuid())
    return EPERM;
  return 0;
}

// Opens a pipe for writing without hanging while it has no reader: waits
// for one until a stop is asked.
int OpenPipe(const std::string& path, const std::function<bool()>& stopAsked) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Written like any file from here on.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (stopAsked && stopAsked()) {
      errno = EINTR;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TAtomicFile::TAtomicFile(std::string destination, TReplaceRules rules)
    : destination_(std::move(destination)), rules_(std::move(rules)) {}

TAtomicFile::~TAtomicFile() { Abort(); }

bool TAtomicFile::Fail(const std::string& what, int error) {
  if (error_.empty()) {
    error_ = what + " '" + destination_ + "'";
    if (error != 0) error_ += std::string(": ") + std::strerror(error);
  }
  // A published file holds work worth keeping; only Abort() removes it.
  if (published_) temporary_.clear();
  Abort();
  return false;
}

bool TAtomicFile::Open(const std::function<bool()>& stopAsked) {
  Abort();
  error_.clear();
  if (destination_.empty()) return Fail("cannot write", ENOENT);
  const bool byName = rules_.ReplaceTheName;
  target_ = byName ? destination_ : FollowLinks(destination_);

  struct stat st {};
  bool exists = false;
  if ((byName ? ::lstat(target_.c_str(), &st) : ::stat(target_.c_str(), &st)) == 0) {
    exists = true;
    if (S_ISDIR(st.st_mode)) return Fail("cannot write", EISDIR);
  } else if (errno != ENOENT) {
    return Fail("cannot write", errno);
  }

  const bool regular = exists && S_ISREG(st.st_mode);
  replacing_ = regular || (exists && byName);
  if (exists && !regular && !byName) {
    // A device or a pipe: there is nothing to replace, only to write to.
    direct_ = true;
    fd_ = S_ISFIFO(st.st_mode) ? OpenPipe(target_, stopAsked) : ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot write", errno);
  } else {
    // (A link or a pipe replaced by name is looked at no further: opening
    // it would reach what it leads to.)
    if (regular) {
      if (const int why = WhyNotReplaceable(target_, st)) return Fail("cannot replace", why);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temporary_ = SiblingName(target_, "tmp", rules_.TemporarySuffix);
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        const int e = errno;
        temporary_.clear();
        if (e != EEXIST || attempt > 100) return Fail("cannot write", e);
      }
    }
    // The new file has the permissions the old one had.
    if (regular) (void)::fchmod(fd_, st.st_mode & 07777);
  }
  buffer_ = std::make_unique<TBuffer>(fd_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

std::ostream& TAtomicFile::Stream() { return *stream_; }

bool TAtomicFile::Sync() {
  if (fd_ < 0) return Fail("cannot write", EBADF);
  stream_->flush();
  if (buffer_->Errno() != 0 || !*stream_) return Fail("writing", buffer_->Errno());
  // A new file takes the disk's time to sync only where it replaces one:
  // with nothing there before, nothing can be lost, and a run writing
  // thousands of frames would otherwise wait milliseconds on each.
  if (!replacing_ && !direct_) return true;
  // Pipes and terminals cannot be synced, and need not be.
  if (::fsync(fd_) != 0 && !(direct_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP)))
    return Fail("writing", errno);
  return true;
}

bool TAtomicFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  stream_.reset();
  buffer_.reset();
  if (::close(fd) != 0 && errno != EINTR) {
    const int e = errno;
    fd_ = -1;
    return Fail("writing", e);
  }
  return true;
}

bool TAtomicFile::Finish() {
  if (!Sync()) return false;
  if (direct_) {
    // Written in place; nothing to rename.
    const bool ok = Close();
    direct_ = false;
    return ok;
  }
  return Close();
}

bool TAtomicFile::Place() {
  if (temporary_.empty()) return true;  // a device or pipe, written in place
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail("cannot replace", errno);
  temporary_.clear();
  published_ = false;
  if (!replacing_) return true;
  // The rename itself reaches the disk with the directory.
  const int dirFd = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool TAtomicFile::Commit() { return Finish() && Place(); }

bool CommitAll(const std::vector<TAtomicFile*>& files, std::string& error) {
  const auto failed = [&](const std::string& why) {
    if (error.empty()) error = why;
    for (TAtomicFile* f : files) {
      // A published file holds work worth keeping (a sweep's rows): it
      // stays under its published name, as after a failed Commit.
      if (f->published_) f->temporary_.clear();
      f->Abort();
    }
    return false;
  };
  for (TAtomicFile* f : files)
    if (!f->Finish()) return failed(f->Error());
  // What each rename replaces, kept until all are done.
  std::vector<std::string> kept(files.size());
  const auto cleanUp = [&] {
    for (const auto& k : kept)
      if (!k.empty()) ::unlink(k.c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    TAtomicFile* f = files[i];
    if (f->temporary_.empty() || !f->replacing_ || i + 1 == files.size()) continue;
    std::string name = SiblingName(f->target_, "old");
    if (::link(f->target_.c_str(), name.c_str()) == 0) kept[i] = std::move(name);
  }
  std::vector<bool> renamed(files.size(), false);
  // Where each published file was before its rename, to go back there.
  std::vector<std::string> publishedAs(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    renamed[i] = !files[i]->temporary_.empty();
    if (files[i]->published_) publishedAs[i] = files[i]->temporary_;
    if (files[i]->Place()) continue;
    const std::string why = files[i]->Error();
    // Put back what the earlier renames replaced, and take away what they
    // added; a published file goes back under its published name rather
    // than away.
    for (std::size_t j = 0; j < i; ++j) {
      TAtomicFile* f = files[j];
      if (!publishedAs[j].empty() && ::rename(f->target_.c_str(), publishedAs[j].c_str()) != 0) {
        // It cannot be moved back: it stays where it is, in place of the
        // file it replaced, rather than be lost.
        continue;
      }
      if (!kept[j].empty()) {
        if (::rename(kept[j].c_str(), f->target_.c_str()) == 0) kept[j].clear();
      } else if (renamed[j] && !f->replacing_ && publishedAs[j].empty()) {
        ::unlink(f->target_.c_str());
      }
    }
    cleanUp();
    return failed(why);
  }
  cleanUp();
  return true;
}

bool TAtomicFile::Publish(const std::string& name) {
  if (fd_ < 0 || direct_) return fd_ >= 0;
  if (::rename(temporary_.c_str(), name.c_str()) != 0) return Fail("cannot write", errno);
  temporary_ = name;
  published_ = true;
  return true;
}

bool TAtomicFile::Keep() {
  if (fd_ < 0) return false;
  // What was written stays, even after a failed write: a reader of a
  // growing file drops a cut last line.
  stream_->flush();
  int error = buffer_->Errno();
  if (error == 0 && ::fsync(fd_) != 0 && !direct_) error = errno;
  stream_.reset();
  buffer_.reset();
  ::close(fd_);
  fd_ = -1;
  temporary_.clear();
  direct_ = false;
  published_ = false;
  if (error != 0 && error_.empty()) error_ = "writing '" + destination_ + "': " + std::strerror(error);
  return error == 0;
}

bool TAtomicFile::TryLock() {
  if (fd_ < 0) return false;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void TAtomicFile::Abort() {
  if (fd_ >= 0) {
    stream_.reset();
    buffer_.reset();
    ::close(fd_);
    fd_ = -1;
  }
  if (!direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  direct_ = false;
  published_ = false;
}

}  // namespace torvella::lab
