/*
 * Declares the factories of the window's test suites. Each hands its caller ownership of a suite
 * as a plain QObject, so the test classes can stay private to their .cpp files.
 */
#pragma once
#include <QObject>
#include <memory>

std::unique_ptr<QObject> MakeChartGeometryTest();
std::unique_ptr<QObject> MakeChartTest();
std::unique_ptr<QObject> MakeFormTest();
std::unique_ptr<QObject> MakePaintingTest();
std::unique_ptr<QObject> MakeOptionsTest();
std::unique_ptr<QObject> MakeSpeedTest();
std::unique_ptr<QObject> MakeSaveTest();
std::unique_ptr<QObject> MakeScreensTest();
std::unique_ptr<QObject> MakeExtrasTest();
std::unique_ptr<QObject> MakeLargeViewTest();
std::unique_ptr<QObject> MakeMeasuresTest();
std::unique_ptr<QObject> MakeMeasuresPlotTest();
std::unique_ptr<QObject> MakeVideoTest();
