// The chart's arithmetic: data to pixels, segment rasterising with
// clipping and the single-pixel rule, and the scales' ticks and labels.
#include <QTest>

#include "suites.h"
#include "model/chart_geometry.h"

using namespace torvella;

namespace {

// The chart's plot area: 651 x 189 pixels from (50, 20) to (701, 209).
constexpr TPlotArea kChartArea{50, 20, 701, 209};

// Scans the whole image rather than a clip area, so a pixel painted outside the clip is counted
// too. Each match adds a 1 x 1 rectangle whose right and bottom lie one past the pixel, so `box`
// is the tightest half-open frame: pixels at x 3 to 8 give Left 3 and Right 9. With no match it
// gets a default TRect.
int CountPixels(const TRasterImage& image, std::uint32_t pixel, TRect* box = nullptr) {
  int n = 0;
  TRect b;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Row(y)[x] != pixel) continue;
      ++n;
      b.Unite({x, y, x + 1, y + 1});
    }
  }
  if (box) *box = b;
  return n;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` runs before the test of the
// same name and supplies its rows, so the two names must stay in step, and so must the column
// names and types with the QFETCH lines.
class TChartGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  // The pixel is from + (value - low) / (high - low) * (to - from), rounded with halves going to
  // the even neighbour. For 500 in 0 to 1000 that is 50 + 0.5 * 651 = 375.5, so 376; for 0.5 on
  // the y axis it is 209 - 0.5 * 189 = 114.5, so 114.
  void MapsDataLinearlyRoundingHalvesToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("pixel");
    // The y rows pass the bottom as `from` and the top as `to`, since pixel rows count downwards
    // while data values grow upwards.
    const int l = kChartArea.Left, r = kChartArea.Right, b = kChartArea.Bottom, t = kChartArea.Top;
    QTest::newRow("x low on the left frame") << 0.0 << 0.0 << 1000.0 << l << r << 50;
    QTest::newRow("x high on the right frame") << 1000.0 << 0.0 << 1000.0 << l << r << 701;
    QTest::newRow("x middle 375.5 rounds to even") << 500.0 << 0.0 << 1000.0 << l << r << 376;
    QTest::newRow("step -1 lands left of the area") << -1.0 << 0.0 << 1000.0 << l << r << 49;
    QTest::newRow("window after the first reset") << 999.0 << 999.0 << 1999.0 << l << r << 50;
    QTest::newRow("last step of a window") << 1998.0 << 999.0 << 1999.0 << l << r << 700;
    QTest::newRow("y low at the bottom") << 0.0 << 0.0 << 1.0 << b << t << 209;
    QTest::newRow("y high at the top") << 1.0 << 0.0 << 1.0 << b << t << 20;
    QTest::newRow("y middle 114.5 rounds to even") << 0.5 << 0.0 << 1.0 << b << t << 114;
    QTest::newRow("half rounds down to even") << 1.0 << 0.0 << 4.0 << 0 << 2 << 0;
    QTest::newRow("half rounds up to even") << 3.0 << 0.0 << 4.0 << 0 << 2 << 2;
    // A huge value is held at kFarPixel, negative here because the y axis runs towards smaller
    // rows; it must not overflow the int.
    QTest::newRow("far above is pulled in") << 1e30 << 0.0 << 1.0 << b << t << -kFarPixel;
    // With low equal to high there is no span to divide by, so the start pixel is the answer
    // whatever the value.
    QTest::newRow("empty range maps to its start") << 5.0 << 3.0 << 3.0 << l << r << 50;
  }
  void MapsDataLinearlyRoundingHalvesToEven() {
    QFETCH(double, value);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, pixel);
    QCOMPARE(MapToPixel(value, low, high, from, to), pixel);
  }

  // Right and bottom of the clip area belong to it, so a line across covers x 2 to 17, which is 16
  // pixels and not 15. The steep line has one pixel in each of the rows 2 to 17, also 16, spread
  // over two columns. Boxes are QRects given as left, top, width and height.
  void RasterisesClippedSegments_data() {
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QRect>("box");
    // Clip area (2, 2) to (17, 17) on a 20 x 20 image, frame lines included.
    QTest::newRow("ends on one pixel draw that pixel") << 5 << 6 << 5 << 6 << 1 << QRect(5, 6, 1, 1);
    QTest::newRow("one pixel outside draws nothing") << 1 << 6 << 1 << 6 << 0 << QRect();
    QTest::newRow("one pixel on the clip edge") << 17 << 2 << 17 << 2 << 1 << QRect(17, 2, 1, 1);
    QTest::newRow("both ends drawn") << 3 << 3 << 8 << 3 << 6 << QRect(3, 3, 6, 1);
    QTest::newRow("diagonal") << 2 << 2 << 6 << 6 << 5 << QRect(2, 2, 5, 5);
    QTest::newRow("horizontal across is cut at both sides") << 0 << 5 << 19 << 5 << 16 << QRect(2, 5, 16, 1);
    QTest::newRow("steep line across rows") << 5 << 0 << 6 << 19 << 16 << QRect(5, 2, 2, 16);
    QTest::newRow("segment from left of the area") << -1 << 10 << 2 << 10 << 1 << QRect(2, 10, 1, 1);
    QTest::newRow("far-off ends cost only the clip width")
        << -kFarPixel << 9 << kFarPixel << 9 << 16 << QRect(2, 9, 16, 1);
    QTest::newRow("wholly below the area") << 0 << 18 << 19 << 19 << 0 << QRect();
  }
  void RasterisesClippedSegments() {
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(int, pixels);
    QFETCH(QRect, box);
    constexpr std::uint32_t kRed = 0xFFFF0000u;
    TRasterImage image(20, 20, clWhite);
    const TRect painted = PlotSegment(image, {2, 2, 17, 17}, x1, y1, x2, y2, kRed);
    TRect found;
    QCOMPARE(CountPixels(image, kRed, &found), pixels);
    // Turns the half-open edges into a width and height. An empty result becomes QRect(), the
    // value the rows with nothing drawn expect.
    const QRect foundRect = found.Empty() ? QRect() : QRect(found.Left, found.Top, found.Right - found.Left, found.Bottom - found.Top);
    QCOMPARE(foundRect, box);
    // PlotSegment has to report exactly the pixels it painted, clipped and tight, and the same
    // default rectangle as CountPixels when it painted none.
    QVERIFY(painted == found);
  }

  // The step is the finest round one that keeps within maxTicks: 0 to 163316 in steps of 20000
  // would need 9 ticks, over the 6 allowed, so 50000 with 4 ticks is taken. Ticks are multiples of
  // the step inside the range, so 999 to 1999 starts at 1000 and ends at 1800.
  void ChoosesNiceTicks_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("minor");
    QTest::newRow("first x window") << 0.0 << 1000.0 << 9 << QStringList{"0", "200", "400", "600", "800", "1000"} << 4;
    QTest::newRow("second x window") << 999.0 << 1999.0 << 9 << QStringList{"1000", "1200", "1400", "1600", "1800"} << 4;
    QTest::newRow("designed y range needs places") << 0.0 << 1.0 << 6
                                                    << QStringList{"0", "0.2", "0.4", "0.6", "0.8", "1"} << 4;
    QTest::newRow("y after the first step") << 0.0 << 150.0 << 6 << QStringList{"0", "50", "100", "150"} << 5;
    QTest::newRow("y of a full world at cell size 1")
        << 0.0 << 163316.0 << 6 << QStringList{"0", "50000", "100000", "150000"} << 5;
    QTest::newRow("few pixels still give three ticks") << 0.0 << 1000.0 << 1 << QStringList{"0", "500", "1000"} << 5;
  }
  void ChoosesNiceTicks() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(QStringList, labels);
    QFETCH(int, minor);
    // The 3 is the least number of ticks and wins over maxTicks: the row that allows 1 still gets
    // 0, 500 and 1000.
    const TTicks t = ChooseTicks(low, high, 3, maxTicks);
    QStringList got;
    for (int k = 0; k < t.Count; ++k) got << QString::fromStdString(TickLabel(t.Value(k), t.Decimals));
    QCOMPARE(got, labels);
    QCOMPARE(t.Minor, minor);
  }

  // Rounding to the given places comes first, then zeros at the end of the decimals go, though not
  // those of a whole number such as 1000. A value that rounds to zero must lose its sign: -1e-17
  // at two places reads 0, not -0.
  void LabelsDropNeedlessDecimals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("label");
    QTest::newRow("whole") << 1000.0 << 0 << "1000";
    QTest::newRow("trailing zero dropped") << 1.0 << 1 << "1";
    QTest::newRow("one place") << 0.2 << 1 << "0.2";
    QTest::newRow("sum error rounded away") << 0.6000000000000001 << 1 << "0.6";
    QTest::newRow("negative zero") << -0.0 << 1 << "0";
    QTest::newRow("tiny negative") << -1e-17 << 2 << "0";
    QTest::newRow("two places") << 2.25 << 2 << "2.25";
  }
  void LabelsDropNeedlessDecimals() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, label);
    QCOMPARE(QString::fromStdString(TickLabel(value, decimals)), label);
  }
};

std::unique_ptr<QObject> MakeChartGeometryTest() { return std::make_unique<TChartGeometryTest>(); }

#include "chart_geometry_test.moc"
