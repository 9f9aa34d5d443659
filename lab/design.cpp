#include "design.h"

#include <fstream>

#include "split.h"
#include "sweep_plan.h"

namespace torvella::lab {

namespace {

// Spaces and tabs around a value, and the carriage return of a CRLF line
// end, are not part of it.
std::string TrimSpace(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t from = 0;
  while (from < s.size() && (s[from] == ' ' || s[from] == '\t')) ++from;
  s.erase(0, from);
  return s;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Why the cell at `column` (from 1) cannot be read, for a message that
// goes on "line N, ".
std::string AtColumn(std::size_t column, const std::string& why) {
  return "column " + std::to_string(column) + ": " + why;
}

// The values of one line, or why it cannot be read. No value the table can
// hold has a comma or a quote in it, so it needs no quoting; spreadsheets
// quote some anyway, and a quoted value is taken when nothing inside it
// would need the quotes ("threshold", "10"). The rest is refused rather
// than guessed at: a comma inside quotes would move every later value to
// another column, and a quote that is not closed may run on into the next
// lines.
std::variant<std::vector<std::string>, std::string> Cells(const std::string& line) {
  std::vector<std::string> cells = Split(line, ',');
  for (std::size_t k = 0; k < cells.size(); ++k) {
    std::string cell = TrimSpace(std::move(cells[k]));
    if (cell.find(kByteOrderMark) != std::string::npos)
      return AtColumn(k + 1, "a byte-order mark inside the table, where only its very start may have one; "
                             "were two tables joined?");
    if (cell.find('\0') != std::string::npos)
      return AtColumn(k + 1, "a zero byte, as a table saved as UTF-16 has; save the table as UTF-8 or ASCII");
    if (cell.find('\r') != std::string::npos)
      return AtColumn(k + 1, "a carriage return inside a line; save the table with LF or CRLF line ends");
    if (cell.find('"') == std::string::npos) {
      cells[k] = std::move(cell);
      continue;
    }
    if (cell.front() != '"') return AtColumn(k + 1, "a quote inside a value; write the value without quotes");
    if (cell.size() < 2 || cell.back() != '"') {
      // Closed after a comma: the comma was meant to be inside the value.
      for (std::size_t j = k + 1; j < cells.size(); ++j) {
        const std::string later = TrimSpace(cells[j]);
        if (!later.empty() && later.back() == '"')
          return AtColumn(k + 1, "a quoted value with a comma inside; write the value without quotes");
      }
      return AtColumn(k + 1, "a quote that is not closed on its line; write the value without quotes");
    }
    cell = cell.substr(1, cell.size() - 2);
    if (cell.find('"') != std::string::npos)
      return AtColumn(k + 1, "a quoted value with a quote inside; write the value without quotes");
    cells[k] = std::move(cell);
  }
  return cells;
}

// A line with nothing on it, or only an empty quoted value (as Python's
// csv module writes a row of one empty field), is skipped.
bool Blank(const std::string& line) {
  const std::string t = TrimSpace(line);
  return t.empty() || t == "\"\"";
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

std::optional<std::string> AddDesignColumn(TDesign& design, const std::string& given, const TNaming& names) {
  // A column may carry the results file's name of the parameter too.
  const TParameter* parameter = FindParameter(given, true);
  if (!parameter || !parameter->Sweepable) return "'" + given + "', which is not one of " + SweepNameList(names);
  for (const auto earlier : design.Parameters)
    if (earlier == parameter->Id) return names.SweepName(*parameter) + " twice";
  design.Parameters.push_back(parameter->Id);
  return std::nullopt;
}

std::variant<int, std::string> DesignValue(const TParameter& kind, const std::string& cell, const TNaming& names) {
  const std::string value = WithoutZeroFraction(cell);
  if (value.empty() || value.find_first_of(":,") != std::string::npos)
    return "'" + cell + "' is not a single value";
  TAxisBuilder axis(kind, names.SweepName(kind));
  if (auto why = AddAxisItem(kind, value, axis)) return *why;
  return std::get<TSweepAxis>(axis.Finish()).Value(0);
}

std::variant<TDesign, std::string> ReadDesign(const std::string& path, const TNaming& names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the design '" + path + "'";
  return ReadDesign(in, path, names);
}

std::variant<TDesign, std::string> ReadDesign(std::istream& in, const std::string& path, const TNaming& names) {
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
  if (line.rfind(kByteOrderMark, 0) == 0) line.erase(0, 3);
  // A table saved as UTF-16 has a zero byte beside every character.
  if (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0)
    return where + ": line 1, column 1: a UTF-16 byte-order mark; save the table as UTF-8 or ASCII";
  auto header = Cells(line);
  if (auto* why = std::get_if<std::string>(&header)) return where + ": line 1, " + *why;
  for (const std::string& name : std::get<std::vector<std::string>>(header)) {
    if (name.empty())
      return where + ": a column of line 1 has no name (write the table without an index column)";
    if (auto why = AddDesignColumn(design, name, names)) return where + ": line 1 names " + *why;
  }
  while (ReadLine(in, line, tooLong)) {
    ++lineNo;
    if (tooLong) return where + ": line " + std::to_string(lineNo) + longLine;
    if (Blank(line)) continue;
    const std::string at = where + ": line " + std::to_string(lineNo);
    auto read = Cells(line);
    if (auto* why = std::get_if<std::string>(&read)) return at + ", " + *why;
    const auto& cells = std::get<std::vector<std::string>>(read);
    if (cells.size() != design.Parameters.size())
      return at + " has " + std::to_string(cells.size()) + " values, not " + std::to_string(design.Parameters.size());
    std::vector<int> row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const TParameter& kind = Parameter(design.Parameters[i]);
      auto value = DesignValue(kind, cells[i], names);
      if (auto* why = std::get_if<std::string>(&value)) return at + ", " + names.SweepName(kind) + ": " + *why;
      row.push_back(std::get<int>(value));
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
