#include <QApplication>
#include <cstdio>
#include <optional>
#include <variant>

#include "app_setup.h"
#include "cell_form.h"
#include "command_line.h"
#include "display_check.h"

int main(int argc, char** argv) {
  // The command line is read before anything needs a display, so that
  // --help, --version and a refused option work on any terminal.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const auto parsed = ParseWindowOptions(args);
  if (const auto* bad = std::get_if<TWindowUsageError>(&parsed)) {
    std::fprintf(stderr, "torvella: %s\n", qPrintable(bad->Message));
    return 2;
  }
  const auto& options = std::get<TWindowOptions>(parsed);
  if (options.Help) {
    std::fputs(qPrintable(WindowUsage()), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("%s\n", qPrintable(WindowVersionLine()));
    return 0;
  }
  if (const QString why = MissingDisplayReason(); !why.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(NoDisplayMessage(why)));
    return TDisplayGuard::kNoDisplayExit;
  }

  PrepareEventLoop();
  std::optional<TDisplayGuard> guard(std::in_place);
  QApplication app(argc, argv);
  guard.reset();
  QApplication::setApplicationName(QStringLiteral("Torvella"));
  ApplyDesignStyle();
  ApplyWindowIcon();
  TForm1 form(options);
  form.show();
  if (options.Measures) form.OpenMeasuresView();
  // Closing the window stops the timer; the form, and with it the world,
  // is destroyed when main returns.
  return app.exec();
}
