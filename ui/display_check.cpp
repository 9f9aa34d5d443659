/*
 * Replaces Qt's abort on a missing display with one readable line and an exit code. While a
 * TDisplayGuard lives, its message handler collects what Qt logs; a fatal message ends the process
 * there, otherwise the destructor replays the rest in order. The lists and the previous handler
 * are file-wide, so two guards must not overlap.
 */
#include "display_check.h"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

QString MissingDisplayReason() {
  // A platform chosen by hand, such as offscreen, may need no display. A variable that is set but
  // empty counts as unset.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return {};
  return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

QString NoDisplayMessage(const QString& reason) {
  return QStringLiteral(
             "torvella: the window needs a display (%1); on a machine without a screen start it under a virtual one: "
             "xvfb-run -a torvella")
      .arg(reason);
}

namespace {

QtMessageHandler previousHandler = nullptr;
QList<QString>* heldTexts = nullptr;
QList<QtMsgType>* heldTypes = nullptr;

void HoldingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The platform could not be set up: everything Qt said on the way is
    // one reason; the user gets the one line that says what to do.
    // What the platform said on the way names the display it tried.
    QString reason = text.contains(QLatin1String("platform plugin")) ? QStringLiteral("no window system could be reached")
                                                                      : text.section(QLatin1Char('\n'), 0, 0);
    if (heldTexts) {
      // The loop does not stop at a match, so the last display error held gives the reason.
      for (const QString& held : *heldTexts)
        if (held.contains(QLatin1String("connect to display"))) reason = held.section(QLatin1Char('\n'), 0, 0);
    }
    std::fprintf(stderr, "%s\n", qPrintable(NoDisplayMessage(reason)));
    // Flushed by hand because _Exit runs no exit handlers or destructors and need not flush
    // streams.
    std::fflush(stderr);
    std::_Exit(TDisplayGuard::kNoDisplayExit);
  }
  if (heldTexts) {
    heldTexts->append(text);
    heldTypes->append(type);
    return;
  }
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

TDisplayGuard::TDisplayGuard() {
  // The lists must exist before the handler is installed, as a message may arrive right after.
  heldTexts = new QList<QString>;
  heldTypes = new QList<QtMsgType>;
  previousHandler = qInstallMessageHandler(HoldingHandler);
}

TDisplayGuard::~TDisplayGuard() {
  // Restored before the replay, so that nothing logged meanwhile lands in the lists being walked.
  qInstallMessageHandler(previousHandler);
  QList<QString>* texts = heldTexts;
  QList<QtMsgType>* types = heldTypes;
  heldTexts = nullptr;
  heldTypes = nullptr;
  for (qsizetype i = 0; i < texts->size(); ++i) {
    const QMessageLogContext context;
    if (previousHandler) {
      previousHandler((*types)[i], context, (*texts)[i]);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable((*texts)[i]));
    }
  }
  delete texts;
  delete types;
}
