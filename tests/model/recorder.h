/*
 * Turns each presentation call into a line of text, so a test can compare a whole run as a list of
 * strings. Calls keeps one order across all the methods, while Plotted holds just the counts given
 * to PlotMarked. Both lists grow until the test clears them.
 */
#pragma once
#include <string>
#include <vector>

#include "model/agent.h"
#include "model/cell.h"
#include "model/presentation.h"

namespace torvella::test {

// Logs every call the world makes on its presentation, in order, and can
// stand in for drawing by applying the cell's own drawing rules on a canvas
// that paints nothing.
class TRecorder : public TPresentation {
 public:
  std::vector<std::string> Calls;
  std::vector<int> Plotted;

  void CreateLayers() override { Calls.push_back("CreateLayers"); }
  void ReleaseLayers() override { Calls.push_back("ReleaseLayers"); }
  void DrawCell(TCell& cell) override {
    // The cell comes by non-const reference and draws before its entry is logged, so any change
    // Draw makes to it also happens under this recorder.
    cell.Draw(null_);
    Calls.push_back("DrawCell " + std::to_string(cell.Index()));
  }
  void DrawAgent(const TAgent& a) override {
    Calls.push_back("DrawAgent " + std::to_string(a.GridX()) + "," + std::to_string(a.GridY()));
  }
  void WipeAgentLayer() override { Calls.push_back("Wipe"); }
  void EnablePanel() override { Calls.push_back("EnablePanel"); }
  void ClearChart() override { Calls.push_back("ClearChart"); }
  void ResetChart(int s) override { Calls.push_back("ResetChart " + std::to_string(s)); }
  void PlotMarked(int s, int count, double last) override {
    Plotted.push_back(count);
    // The cast drops the fraction: s 3, count 12 and last 7.9 log "PlotMarked 3 12 7".
    Calls.push_back("PlotMarked " + std::to_string(s) + " " + std::to_string(count) + " " +
                    std::to_string(static_cast<int>(last)));
  }
  void ShowStepCount(int s) override { Calls.push_back("ShowStepCount " + std::to_string(s)); }

 private:
  struct TNullCanvas : TCanvas {
    void SetPenWidth(int) override {}
    void SetPenColor(TColor) override {}
    void SetBrushColor(TColor) override {}
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
  } null_;
};

}  // namespace torvella::test
