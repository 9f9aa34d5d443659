/*
 * Puts the help texts on the window's controls and shows the About box, the command-line help and
 * the HTML manual. Tooltips come from one table matched to widgets by object name, with ranges
 * filled in from the parameter table. The About and manual boxes block until closed, while the
 * command-line help is a dialog that deletes itself. OpenManual takes the first place from
 * ManualPlaces that holds a file, and lists the same places when none does.
 */
#include "window_help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>

#include "command_line.h"
#include "model/parameters.h"
#include "model/version.h"

#ifndef TORVELLA_BUILD_TYPE
// Defined here only when the build sets no type, so that AboutText compiles either way.
#define TORVELLA_BUILD_TYPE ""
#endif
// TORVELLA_MANUAL_INSTALLED and TORVELLA_MANUAL_BUILT: where the manual
// lies from the program's folder, installed and in the build tree (set by
// ui/CMakeLists.txt from the install layout).

namespace {

// A control's help text; where it says a parameter's range, {range}
// stands for it and the parameter table writes it.
struct TToolTip {
  // Must equal the widget's object name exactly; a renamed control silently loses its tooltip and
  // then turns up in the list ApplyToolTips returns.
  const char* Name;
  const char* Text;
  // Without a value the text is shown as it stands, so an entry that uses {range} must name its
  // parameter here.
  std::optional<torvella::EParameter> Range = std::nullopt;
};

const TToolTip kToolTips[] = {
    {"ZeichenPanel",
     "The world, the top-left 400 x 400 pixels of it. Drag with the left button to paint a strong trail (255 units "
     "of chemical), with the right button to erase back to the base level.\nShades: near-white is the base level, "
     "the darker a cell the more chemical, black 255 or more; green cells are the centres; the red discs are the "
     "walkers, their green line their heading."},
    {"RChart1", "The number of marked cells (above the base level) at every step, in a window of 1000 steps."},
    {"Label1", "How far to either side of its heading, in degrees, a walker senses the chemical of its neighbour cells."},
    {"Lbl_B", "The angle threshold in degrees."},
    {"TrB_thresh", "The angle threshold, {range} degrees, used from the next step on.", torvella::EParameter::kThreshold},
    {"Label3", "The largest random turn, in degrees, added to a walker's heading at every step."},
    {"Lbl_wiggle", "The wiggle threshold in degrees."},
    {"SB_wiggle", "The wiggle threshold, {range} degrees, used from the next step on.", torvella::EParameter::kWiggle},
    {"RadioGroup1", "How a walker picks among the cells it senses, from the next step on."},
    {"rb_rulette", "Roulette wheel: a cell is picked with a chance that grows with its chemical."},
    {"rb_hill", "Hill climbing: the cell with the most chemical is picked."},
    {"GroupBox1", "The world's set-up: read by new Setup."},
    {"B_setup", "Throws the world away and builds a new one from the entries below and the seed entry."},
    {"B_stop", "Pauses or resumes the run."},
    {"B_oneStep", "Runs exactly one step, paused or not."},
    {"CB_mCent", "Ticked: ten centre cells at random places; unticked: one in the middle. At the next new Setup."},
    {"Edit_anzAg", "How many walkers the next set-up places, {range}.", torvella::EParameter::kAgents},
    {"Lbl_TextAnzahl", "How many walkers the next set-up places."},
    {"Edit_size", "Pixels per cell side, {range}, at the next set-up: 4 gives 101 x 101 cells.",
     torvella::EParameter::kCellSize},
    {"Label2", "Pixels per cell side at the next set-up."},
    {"GroupBox2", "Steps since the last set-up."},
    {"lbl_Steps", "Steps since the last set-up."},
    {"Lbl_speedCaption", "How fast the run steps."},
    {"Lbl_speed", "The speed set: steps a second, or max."},
    {"SB_speed",
     "1 to 1000 steps a second, or max: as many as fit between two screen refreshes. Page Up and Page Down: ten "
     "times faster or slower."},
    {"Lbl_rate", "The steps a second the run reaches."},
    {"lbl_Seed", "The seed the world on screen was built from; select it to copy it."},
    {"Lbl_nextSeed", "The seed the next new Setup uses; empty: a new seed from the clock."},
    {"Edit_seed", "The seed the next new Setup uses, {range}; empty: a new seed from the clock.",
     torvella::EParameter::kSeed},
    {"B_newSeed", "Puts a new seed from the clock into the entry for the next new Setup."},
    {"B_savePicture", "Saves the picture as PNG, as it is when asked (Ctrl+S)."},
    {"B_saveSeries", "Saves every step's marked count since the set-up as CSV (Ctrl+E)."},
};

}  // namespace

// Works in two passes: the table is applied first, then the widgets are searched for those still
// bare. Run it once the page's controls exist and have their names, as later ones are not seen.
QStringList ApplyToolTips(QWidget* page) {
  for (const auto& tip : kToolTips) {
    QString text = QString::fromUtf8(tip.Text);
    if (tip.Range)
      text.replace(QLatin1String("{range}"), QString::fromStdString(ParameterRange(torvella::Parameter(*tip.Range))));
    // An entry whose control is not under page is skipped without a word.
    if (auto* w = page->findChild<QWidget*>(QString::fromLatin1(tip.Name))) w->setToolTip(text);
  }
  QStringList without;
  for (const QWidget* w : page->findChildren<QWidget*>()) {
    // Widgets without a name are passed over, and so are those whose names start with qt_, which
    // Qt gives to its own inner parts. A tooltip set elsewhere counts too, since only an empty one
    // is reported.
    if (!w->objectName().isEmpty() && w->toolTip().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
      without << w->objectName();
  }
  return without;
}

QString AboutText(std::uint32_t seed) {
  // Clang defines __GNUC__ as well, so it has to be tested first or it would be shown as GCC. With
  // any other compiler the string stays empty.
  QString compiler;
#if defined(__clang__)
  compiler = QStringLiteral("Clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
  compiler = QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#endif
  QString build = QString::fromLatin1(TORVELLA_BUILD_TYPE);
  if (build.isEmpty()) build = QStringLiteral("default");
  // Two Qt versions are given because they can differ: QT_VERSION_STR is fixed when the program is
  // compiled, qVersion() comes from the library loaded at run time.
  return QStringLiteral(
             "Torvella %1\n\nWalkers laying and following a chemical trail on a grid whose edges wrap round.\n\n"
             "Seed of the world on screen: %2\n\nBuild: %3, %4, Qt %5 (running with Qt %6)")
      .arg(QString::fromLatin1(torvella::kVersion), QString::number(seed), build, compiler,
           QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

void ShowAbout(QWidget* parent, std::uint32_t seed) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("About Torvella"), AboutText(seed), QMessageBox::Ok,
                  parent);
  box.setObjectName(QStringLiteral("AboutBox"));
  // Lets the seed and the build details be selected and copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Runs its own event loop until the box is closed, which is why the box can live on the stack.
  box.exec();
}

void ShowCommandLineHelp(QWidget* parent) {
  // Not modal: it may stay open beside the window while the run goes on.
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("CommandLineHelp"));
  // Nobody keeps the pointer after show, so closing the dialog must also free it. Each call makes
  // a new dialog.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Torvella: command line"));
  auto* text = new QPlainTextEdit(WindowUsage(), dialog);
  text->setReadOnly(true);
  // Unwrapped lines in a fixed-width font keep the columns of the usage text aligned; the size
  // worked out below also counts on one row per line.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // The Close button has the reject role, so it arrives as rejected; close() then triggers the
  // deletion set above.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(text);
  layout->addWidget(buttons);
  // The whole text without scrolling where the screen has room for it.
  const QFontMetrics fm(text->font());
  const QStringList lines = WindowUsage().split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  // The margins leave room for the frame, the button row and the layout's spacing. With a widest
  // line of 560 pixels and 40 lines spaced 16 apart, this gives 620 x 736 (16 * 41 + 80).
  QSize size(widest + 60, fm.lineSpacing() * static_cast<int>(lines.size() + 1) + 80);
  // With no parent there is no screen to measure and the size stays unbounded. On a screen with
  // 1920 x 1080 available, the dialog gets at most 1904 x 1032.
  if (const QScreen* screen = parent ? parent->screen() : nullptr) {
    // The frame the window manager adds is not known yet: leave room.
    size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
  }
  dialog->resize(size);
  dialog->show();
}

// The order matters: FindManual takes the first hit, so an installed manual wins over a built one.
// cleanPath folds any ".." by text alone, without looking at the disk, so places that do not exist
// come out readable in the message too.
QStringList ManualPlaces(const QString& programDir) {
  const QDir dir(programDir);
  QStringList places;
  for (const char* relative : {TORVELLA_MANUAL_INSTALLED, TORVELLA_MANUAL_BUILT})
    places << QDir::cleanPath(dir.filePath(QString::fromLatin1(relative) + QStringLiteral("/index.html")));
  return places;
}

QString FindManual(const QString& programDir) {
  // Only a file counts; a folder named index.html is passed over.
  for (const QString& place : ManualPlaces(programDir))
    if (QFileInfo(place).isFile()) return place;
  return {};
}

void OpenManual(QWidget* parent) {
  const QString programDir = QCoreApplication::applicationDirPath();
  const QString manual = FindManual(programDir);
  // The emptiness test comes first so that no empty path is sent to the desktop. Past this line
  // there are two cases, no manual found or no browser started, and manual.isEmpty() tells them
  // apart for the message.
  if (!manual.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(manual))) return;
  const QString why = manual.isEmpty()
                          ? QStringLiteral("The manual is not installed: it was looked for in\n%1.\n\nIn the source "
                                           "tree, bash scripts/docs.sh builds it.")
                                .arg(ManualPlaces(programDir).join(QStringLiteral("\nand ")))
                          : QStringLiteral("No web browser could be started to show the manual, %1.").arg(manual);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Torvella manual"), why, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ManualBox"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}
