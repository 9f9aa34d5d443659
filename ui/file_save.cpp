#include "file_save.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> SaveFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write) {
  // A link is written through: the new content goes beside its final
  // target, which is then replaced, and the link stays as it was.
  QString target = path;
  for (int hops = 0; hops < 40; ++hops) {
    const QFileInfo info(target);
    if (!info.isSymLink()) break;
    target = info.symLinkTarget();
  }
  if (QFileInfo(target).isDir()) return QStringLiteral("'%1' is a folder").arg(QDir::toNativeSeparators(path));
  QSaveFile file(target);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    return QStringLiteral("cannot write '%1': %2").arg(QDir::toNativeSeparators(path), file.errorString());
  }
  if (!write(file) || file.error() != QFileDevice::NoError) {
    const QString why = file.errorString();
    file.cancelWriting();
    return QStringLiteral("cannot write '%1': %2").arg(QDir::toNativeSeparators(path), why);
  }
  if (!file.commit()) {
    return QStringLiteral("cannot write '%1': %2").arg(QDir::toNativeSeparators(path), file.errorString());
  }
  return std::nullopt;
}
