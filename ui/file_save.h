#pragma once
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

// Writes a file so that the user never loses what was there: the content
// goes to a temporary file beside the destination, which replaces it only
// once everything is written and flushed. A symbolic link keeps its link
// and its target gets the new content. On any failure the temporary is
// removed, the destination is untouched, and the reason is returned. The
// engine's atomic file does the work, as for every file the runner writes.
std::optional<QString> SaveFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write);
