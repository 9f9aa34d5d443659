// The window on screens it was not designed for: a small window scrolls to
// every control, entries show whole numbers, captions fit a wide face, and
// a long error text keeps its box on the screen.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "suites.h"
#include "ui/caption_fit.h"
#include "ui/rchart.h"
#include "ui/speed_control.h"
#include "ui/threshold_bar.h"
#include "ui_test_support.h"

class TScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void ASmallWindowScrollsToEveryControl() {
    TQuietForm form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    Settle();  // the design size is fitted once the window is up
    form->resize(380, 300);
    Settle();
    auto* scroller = form->findChild<QScrollArea*>("Scroller");
    QVERIFY(scroller);
    QVERIFY(scroller->horizontalScrollBar()->maximum() > 0);
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    const QList<QWidget*> controls = {Control<TDrawingPanel>(*form, "ZeichenPanel"), Control<TRChart>(*form, "RChart1"),      Control<QPushButton>(*form, "B_setup"),       Control<QPushButton>(*form, "B_stop"),
                                      Control<QPushButton>(*form, "B_oneStep"),    Control<QLineEdit>(*form, "Edit_anzAg"),   Control<QLineEdit>(*form, "Edit_size"),     Control<QScrollBar>(*form, "TrB_thresh"),
                                      Control<QScrollBar>(*form, "SB_wiggle"),    Control<QRadioButton>(*form, "rb_hill"),      Control<TSpeedControl>(*form, "Speed")->Bar,    Control<QPushButton>(*form, "B_saveSeries"),
                                      Control<QLabel>(*form, "lbl_Seed"),     Control<TSpeedControl>(*form, "Speed")->ReadOut};
    const QRect view = scroller->viewport()->rect();
    for (QWidget* w : controls) {
      scroller->ensureWidgetVisible(w, 0, 0);
      const QRect shown(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
      // Every control fits the view whole, or at least fills it (the panel
      // and the chart are larger than this window).
      const bool larger = shown.width() > view.width() || shown.height() > view.height();
      QVERIFY2(view.contains(shown) || (larger && view.intersects(shown)), qPrintable(w->objectName()));
    }
    // The chart's axis labels below the plot can be brought into view.
    scroller->ensureVisible(Control<TRChart>(*form, "RChart1")->x() + 10, Control<TRChart>(*form, "RChart1")->geometry().bottom(), 0, 2);
    QVERIFY(Control<TRChart>(*form, "RChart1")->mapTo(scroller->viewport(), QPoint(0, Control<TRChart>(*form, "RChart1")->height() - 1)).y() < view.height());
    // With room to spare no scroll bar shows and the design is as placed.
    form->resize(750, 700);
    Settle();
    QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(Control<TDrawingPanel>(*form, "ZeichenPanel")->mapTo(form.Form.get(), QPoint(0, 0)), QPoint(8, 9));
  }

  // A long number keeps the design's face and scrolls within the entry:
  // typed to its end, the end shows; at Home, its start does.
  void EntriesKeepTheirFaceAndScroll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("design value") << "100" << false;
    QTest::newRow("a million") << "1000000" << true;
    QTest::newRow("eight digits") << "10000000" << true;
    QTest::newRow("a negative count") << "-2000000" << true;
    QTest::newRow("twenty digits") << "12345678901234567890" << true;
  }
  void EntriesKeepTheirFaceAndScroll() {
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    TQuietForm form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    QLineEdit* entry = Control<QLineEdit>(*form, "Edit_anzAg");
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, text);  // the cursor ends after the last digit
    QCOMPARE(entry->text(), text);
    QCOMPARE(entry->font().pixelSize(), 10);
    QCOMPARE(QFontInfo(entry->font()).pixelSize(), 10);
    // The entry works out its scrolling when it paints.
    entry->repaint();
    auto cursorX = [entry] { return entry->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
    const int end = cursorX();
    QVERIFY2(end > 0 && end < entry->width(), qPrintable(QString::number(end)));
    entry->home(false);
    entry->repaint();
    const int start = cursorX();
    QVERIFY2(start >= -1 && start < 8, qPrintable(QString::number(start)));
    // Scrolled: start and end do not fit the entry together.
    QCOMPARE(end - start < QFontMetrics(entry->font()).horizontalAdvance(text) - 1, scrolls);
  }

  // While the page scrolls, the wheel over a bar scrolls the page; a bar
  // with the keyboard focus, or any bar where the page fits, takes it.
  void TheWheelScrollsThePageOverABar() {
    TQuietForm form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    Settle();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.Form.get()));
    auto* scroller = form->findChild<QScrollArea*>("Scroller");
    QVERIFY(scroller);
    auto turn = [](QWidget* w) {
      const QPointF at(w->width() / 2, w->height() / 2);
      QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &wheel);
    };
    for (QScrollBar* bar : {Control<QScrollBar>(*form, "TrB_thresh"), Control<QScrollBar>(*form, "SB_wiggle"), static_cast<QScrollBar*>(Control<TSpeedControl>(*form, "Speed")->Bar)}) {
      // Where the page fits, as designed: the wheel moves the bar.
      form->resize(750, 700);
      Settle();
      QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
      Control<QPushButton>(*form, "B_setup")->setFocus();
      bar->setValue(bar->maximum() / 2);  // room to move either way
      int before = bar->value();
      turn(bar);
      QVERIFY2(bar->value() != before, qPrintable(bar->objectName()));

      form->resize(600, 300);
      Settle();
      QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
      scroller->verticalScrollBar()->setValue(0);
      scroller->horizontalScrollBar()->setValue(0);
      bar->setValue(bar->maximum() / 2);
      before = bar->value();
      turn(bar);
      QCOMPARE(bar->value(), before);
      QVERIFY2(scroller->verticalScrollBar()->value() > 0, qPrintable(bar->objectName()));
      // Focused, the bar takes the wheel even so.
      bar->setFocus();
      const int page = scroller->verticalScrollBar()->value();
      QVERIFY(bar->hasFocus());
      turn(bar);
      QVERIFY(bar->value() != before);
      QCOMPARE(scroller->verticalScrollBar()->value(), page);
    }
  }

  void CaptionsFitAWideFace() {
    TQuietForm form;
    QFont wide("DejaVu Sans");
    wide.setPixelSize(10);
    if (QFontInfo(wide).family() != "DejaVu Sans") QSKIP("DejaVu Sans is not installed");
    form->Content()->setFont(wide);
    for (auto* b : form->Content()->findChildren<QAbstractButton*>()) b->setFont(wide);
    FitCaptions(form->Content());
    int shrunk = 0;
    for (auto* b : form->Content()->findChildren<QAbstractButton*>()) {
      if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
      const bool radio = qobject_cast<QRadioButton*>(b);
      const int room = b->width() -
                       b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth) -
                       b->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                     : QStyle::PM_CheckBoxLabelSpacing);
      QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) <= room, qPrintable(b->text()));
      shrunk += b->font().pixelSize() < 10;
    }
    QVERIFY(shrunk > 0);  // the wide face did not fit at 10 pixels
  }

  void LongRunsAreShortenedInTheMiddle_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short stays") << "'abc' is not a valid integer value." << "'abc' is not a valid integer value.";
    QTest::newRow("long run") << "'" + QString(30, 'a') + QString(30, 'b') + "' is bad."
                              << "'" + QString(22, 'a') + QChar(0x2026) + QString(22, 'b') + "' is bad.";
    QTest::newRow("blank-separated words stay") << QString(40, 'x') + " " + QString(40, 'y')
                                                << QString(40, 'x') + " " + QString(40, 'y');
  }
  void LongRunsAreShortenedInTheMiddle() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ShortenLongRuns(message), shown);
  }

  void ALongEntryKeepsTheErrorBoxOnTheScreen() {
    TForm1 form;
    Control<TStepTimer>(form, "Timer1")->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    int boxWidth = 0;
    std::function<void()> inspect = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        QTimer::singleShot(20, &form, inspect);
        return;
      }
      boxWidth = box->frameGeometry().width();
      box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, &form, inspect);
    Control<QLineEdit>(form, "Edit_anzAg")->setText(QString(3000, '9'));
    Control<QPushButton>(form, "B_setup")->click();
    QVERIFY(boxWidth > 0);
    QVERIFY2(boxWidth <= 600, qPrintable(QString::number(boxWidth)));
  }
};

std::unique_ptr<QObject> MakeScreensTest() { return std::make_unique<TScreensTest>(); }

#include "screens_test.moc"
