#include "file_save.h"

#include <QDir>

#include "lab/atomic_file.h"

namespace {

// A write-only device over the engine's atomic file, so that the window's
// writers keep their QIODevice while every file of the program goes
// through one writer (one walk of symbolic links, one set of checks).
class TStreamDevice : public QIODevice {
 public:
  explicit TStreamDevice(std::ostream& out) : out_(out) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    return out_ ? size : -1;
  }

 private:
  std::ostream& out_;
};

}  // namespace

std::optional<QString> SaveFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write) {
  torvella::lab::TAtomicFile file(QDir::toNativeSeparators(path).toStdString());
  const auto failed = [&] { return QString::fromStdString(file.Error()); };
  if (!file.Open()) return failed();
  TStreamDevice device(file.Stream());
  if (!write(device)) {
    file.Abort();
    return file.Error().empty() ? QStringLiteral("cannot write '%1'").arg(QDir::toNativeSeparators(path)) : failed();
  }
  if (!file.Commit()) return failed();
  return std::nullopt;
}
