/*
 * Turns parameters and measurements into CSV rows and reads such rows back, so that a sweep can be
 * written in run order and resumed later. ResultRow appends the measured columns to the text of
 * RunIdentity, which depends on nothing but the parameters and the sweep size, so an old row can
 * be checked against a plan by comparing text. ReadResults takes a file whole or refuses it with
 * one reason. TResultsWriter does no locking, so callers on several threads must serialise Add.
 */
#include "results.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/numeric.h"
#include "options.h"

namespace torvella::sim {

const std::string& ResultsHeader() {
  // Must keep step with RunIdentity (16 columns) and ResultRow (11 more, 27 in all). ReadResults
  // compares this text exactly, so renaming a column makes existing files unreadable.
  static const std::string header =
      "run,total_runs,threshold,wiggle,selection,agents,cell_size,centres,width,height,cols,rows,steps,"
      "average_from,stop_when_frozen,seed,"
      "final_marked,mean_marked,max_marked,cells_above_base,trails,largest_trail,agents_on_trails,total_chemical,"
      "last_change_step,steps_run,wall_seconds";
  return header;
}

std::string RunIdentity(const TRunParams& p, long long totalRuns) {
  std::string s;
  const auto add = [&](const std::string& field) {
    if (!s.empty()) s += ',';
    s += field;
  };
  add(std::to_string(p.Run));
  add(std::to_string(totalRuns));
  add(std::to_string(p.Controls.AngleThreshold));
  add(std::to_string(p.Controls.Wiggle));
  add(AxisValueText("selection", p.Controls.SelectionMode));
  add(std::to_string(p.Setup.AgentCount));
  add(std::to_string(p.Setup.CellSize));
  add(AxisValueText("centres", p.Setup.TenCentres ? 1 : 0));
  add(std::to_string(p.Setup.Width));
  add(std::to_string(p.Setup.Height));
  // The cast keeps the fraction for the rounding: 500 / 3 goes in as 166.67, not as 166.
  add(std::to_string(RoundHalfEven(static_cast<double>(p.Setup.Width) / p.Setup.CellSize)));
  add(std::to_string(RoundHalfEven(static_cast<double>(p.Setup.Height) / p.Setup.CellSize)));
  add(std::to_string(p.Steps));
  add(std::to_string(p.AverageFrom));
  add(std::to_string(p.StopWhenFrozen));
  add(std::to_string(p.Seed));
  return s;
}

std::string ResultRow(const TRunParams& p, long long totalRuns, const TRunMeasures& m) {
  char measured[320];
  std::snprintf(measured, sizeof measured, ",%d,%.6f,%d,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%.3f\n", m.FinalMarked,
                m.MeanMarked, m.MaxMarked, m.CellsAboveBase, m.Trails, m.LargestTrail, m.AgentsOnTrails,
                m.TotalChemical, m.LastChangeStep, m.StepsRun, m.WallSeconds);
  return RunIdentity(p, totalRuns) + measured;
}

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline yields no field after a final comma: "a,b," would count as two fields instead of
  // three.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

}  // namespace

std::variant<std::vector<TResultRow>, std::string> ReadResults(const std::string& path, bool dropCutTail,
                                                               bool emptyIsOk) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read '" + path + "'";
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read '" + path + "'";
  const std::string notResults = "'" + path + "' is not a results file: ";
  if (text.empty()) {
    if (emptyIsOk) return std::vector<TResultRow>{};
    return notResults + "it is empty";
  }

  std::vector<TResultRow> rows;
  std::size_t from = 0;
  for (long long lineNo = 1; from < text.size(); ++lineNo) {
    const auto end = text.find('\n', from);
    // A cut header is refused even with dropCutTail, since nothing then shows that this is a
    // results file.
    if (end == std::string::npos && dropCutTail && lineNo > 1) break;
    if (end == std::string::npos) return notResults + "line " + std::to_string(lineNo) + " is cut short";
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (lineNo == 1) {
      if (line != ResultsHeader()) return notResults + "line 1 is not the results header";
      continue;
    }
    const auto fields = Fields(line);
    const std::string where = notResults + "line " + std::to_string(lineNo) + " ";
    if (fields.size() != kResultColumns)
      return where + "has " + std::to_string(fields.size()) + " fields, not " + std::to_string(kResultColumns);
    const auto run = ParseWhole(fields[0], 0, TSweepPlan::kMaxRuns - 1);
    const auto total = ParseWhole(fields[1], 1, TSweepPlan::kMaxRuns);
    const auto seed = ParseWhole(fields[kSeedColumn], 0, 4294967295LL);
    if (!run || !total || !seed || *run >= *total) return where + "has no valid run, total_runs and seed";
    // Undoes the seed arithmetic of TSweepPlan::Run, wrapping as it does: seed 2 in run 5 gives
    // base seed 4294967293.
    rows.push_back({*run, *total, static_cast<std::uint32_t>(*seed - static_cast<std::uint64_t>(*run)),
                    std::move(line)});
  }
  return rows;
}

TResultsWriter::TResultsWriter(std::ostream& out, std::vector<long long> runs) : out_(out), runs_(std::move(runs)) {}

void TResultsWriter::WriteHeader() {
  out_ << ResultsHeader() << '\n';
  out_.flush();
}

void TResultsWriter::Add(long long run, std::string row) {
  held_.emplace(run, std::move(row));
  Drain();
}

void TResultsWriter::Drain() {
  bool wrote = false;
  // With runs 0, 1, 2 finishing as 2, 0, 1, row 2 is held, row 0 is written at once, and adding
  // row 1 releases both 1 and 2.
  while (next_ < runs_.size()) {
    const auto it = held_.find(runs_[next_]);
    if (it == held_.end()) break;
    out_ << it->second;
    held_.erase(it);
    ++next_;
    wrote = true;
  }
  if (wrote) out_.flush();
}

// Leaves next_ at the gap, so this must be the last call: a later Add could not get past the rows
// written here.
void TResultsWriter::WriteHeld() {
  for (const auto& [run, row] : held_) out_ << row;
  held_.clear();
  out_.flush();
}

}  // namespace torvella::sim
