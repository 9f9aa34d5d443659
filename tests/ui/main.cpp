// Runs one suite of window tests, named by the first argument, or all of
// them; the remaining arguments go to Qt Test.
#include <QApplication>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "suites.h"
#include "ui/app_setup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ApplyDesignStyle();  // the look the program itself runs with
  struct TSuite {
    const char* Name;
    std::function<std::unique_ptr<QObject>()> Make;
  };
  const std::vector<TSuite> suites = {
      {"chart_geometry", MakeChartGeometryTest}, {"chart", MakeChartTest}, {"form", MakeFormTest},
      {"painting", MakePaintingTest}, {"options", MakeOptionsTest}, {"speed", MakeSpeedTest},
      {"save", MakeSaveTest}, {"screens", MakeScreensTest}, {"extras", MakeExtrasTest},
      {"large_view", MakeLargeViewTest}, {"measures", MakeMeasuresTest},
      {"measures_plot", MakeMeasuresPlotTest}, {"video", MakeVideoTest},
  };
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  std::vector<char*> args(argv, argv + argc);
  if (only) args.erase(args.begin() + 1);
  int failed = 0;
  bool ran = false;
  for (const auto& s : suites) {
    if (only && std::strcmp(only, s.Name) != 0) continue;
    ran = true;
    auto test = s.Make();
    failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  if (!ran) {
    qCritical("no test suite named '%s'", only);
    return 2;
  }
  return failed == 0 ? 0 : 1;
}
