#include "design.h"

#include <fstream>
#include <set>

#include "split.h"
#include "sweep_plan.h"

namespace torvella::lab {

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t from = 0;
  while (from < s.size() && (s[from] == ' ' || s[from] == '\t')) ++from;
  s.erase(0, from);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells = Split(line, ',');
  for (auto& c : cells) c = Trim(std::move(c));
  return cells;
}

// "45.000" is 45, as tables written from floating-point samples spell it.
std::string WithoutZeroFraction(const std::string& value) {
  const auto point = value.find('.');
  if (point == std::string::npos || point == 0) return value;
  for (std::size_t i = point + 1; i < value.size(); ++i)
    if (value[i] != '0') return value;
  return value.substr(0, point);
}

// Reads one line into `line` (without its end); false at the end of the
// input. A line longer than kMaxDesignLine stops the reading with `tooLong`
// set, so that an endless input without line breaks (/dev/zero) costs
// neither memory nor much time.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() >= kMaxDesignLine) {
      tooLong = true;
      return true;
    }
    line += static_cast<char>(c);
  }
}

}  // namespace

std::variant<TDesign, std::string> ReadDesign(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the design '" + path + "'";
  return ReadDesign(in, path);
}

std::variant<TDesign, std::string> ReadDesign(std::istream& in, const std::string& path) {
  const std::string where = "the design '" + path + "'";
  TDesign design;
  std::string line;
  long long lineNo = 0;
  bool tooLong = false;
  const std::string longLine = " is longer than " + std::to_string(kMaxDesignLine) + " bytes; is it a design table?";
  if (!ReadLine(in, line, tooLong)) return where + " is empty";
  ++lineNo;
  if (tooLong) return where + ": line 1" + longLine;
  // A byte-order mark, as spreadsheets write one, is not part of the first name.
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  std::set<std::string> seen;
  for (std::string name : Cells(line)) {
    const std::string given = name;
    if (name.empty())
      return where + ": a column of line 1 has no name (write the table without an index column)";
    // A column may carry the results file's name of the parameter too.
    const TParameter* parameter = FindParameter(name, true);
    if (parameter) name = parameter->Option;
    if (!parameter || !parameter->Sweepable) {
      std::string names;
      for (const auto& n : SweepNames()) names += (names.empty() ? "" : ", ") + n;
      return where + ": line 1 names '" + given + "', which is not one of " + names;
    }
    if (!seen.insert(name).second) return where + ": line 1 names " + name + " twice";
    design.Names.push_back(name);
  }
  while (ReadLine(in, line, tooLong)) {
    ++lineNo;
    if (tooLong) return where + ": line " + std::to_string(lineNo) + longLine;
    if (Trim(line).empty()) continue;
    const auto cells = Cells(line);
    const std::string at = where + ": line " + std::to_string(lineNo);
    if (cells.size() != design.Names.size())
      return at + " has " + std::to_string(cells.size()) + " values, not " + std::to_string(design.Names.size());
    std::vector<int> row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string value = WithoutZeroFraction(cells[i]);
      if (value.empty() || value.find_first_of(":,") != std::string::npos)
        return at + ", " + design.Names[i] + ": '" + cells[i] + "' is not a single value";
      auto axis = ParseSweepAxis(design.Names[i] + "=" + value);
      if (auto* why = std::get_if<std::string>(&axis)) return at + ", " + design.Names[i] + ": " + *why;
      row.push_back(std::get<TSweepAxis>(axis).Value(0));
    }
    if (static_cast<long long>(design.Rows.size()) >= kMaxDesignRows)
      return where + " has more than " + std::to_string(kMaxDesignRows) + " rows";
    design.Rows.push_back(std::move(row));
  }
  if (in.bad()) return "cannot read the design '" + path + "'";
  if (design.Rows.empty()) return where + " has no rows";
  return design;
}

}  // namespace torvella::lab
