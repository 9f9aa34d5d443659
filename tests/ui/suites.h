#pragma once
#include <QObject>
#include <memory>

std::unique_ptr<QObject> MakeChartGeometryTest();
std::unique_ptr<QObject> MakeChartTest();
std::unique_ptr<QObject> MakeFormTest();
std::unique_ptr<QObject> MakePaintingTest();
