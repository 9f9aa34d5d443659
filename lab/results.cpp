/*
 * Turns finished runs into comma-separated results rows and reads such rows back, with one column
 * table behind both directions. Going out, a run becomes a TRunIdentity, ResultRow makes the text,
 * and TResultsWriter puts the rows in run order. Coming in, TLineReader checks each line against
 * the table and RowOf rebuilds identity and measures. ResultColumns, ResultRow and RowOf must
 * agree on the order of columns: the identity fields are handled by position, the measures by
 * walking the table. Fields are joined by bare commas without quoting, so no value may contain
 * one.
 */
#include "results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "model/numeric.h"
#include "model/parameters.h"
#include "split.h"

namespace torvella::lab {

namespace {

// A parameter's column: its name and kind from the parameters' table.
TResultColumn Column(EParameter id) {
  const TParameter& p = Parameter(id);
  // A word column carries its parameter along, because CheckField looks up the accepted words
  // through it.
  if (!p.Words.empty()) return {p.Column, TColumnKind::kWord, &p};
  // A range that reaches below zero needs the kind that takes a minus sign; CheckField refuses one
  // in a kCount column.
  return {p.Column, p.Low < 0 ? TColumnKind::kInteger : TColumnKind::kCount};
}

}  // namespace

const std::vector<TResultColumn>& ResultColumns() {
  using K = TColumnKind;
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference.
  static const std::vector<TResultColumn> columns = [] {
    std::vector<TResultColumn> c = {{"run", K::kCount}, {"total_runs", K::kCount}};
    for (const TParameter* p : WorldColumns()) c.push_back(Column(p->Id));
    // Entries up to sweep_id have no member pointer: they belong to the identity. A new one there
    // must be added at the same position in ResultRow and RowOf. A measure needs its pointer here,
    // and both functions then pick it up; a decimal one also gives its number of places.
    c.insert(c.end(), {
      {"cols", K::kCount},
      {"rows", K::kCount},
      {"steps", K::kCount},
      {"average_from", K::kCount},
      {"stop_when_frozen", K::kCount},
      Column(EParameter::kSeed),
      {"sweep_id", K::kId},
      {"final_marked", K::kCount, nullptr, &TRunMeasures::FinalMarked},
      {"mean_marked", K::kDecimal, nullptr, &TRunMeasures::MeanMarked, 6},
      {"max_marked", K::kCount, nullptr, &TRunMeasures::MaxMarked},
      {"cells_above_base", K::kCount, nullptr, &TRunMeasures::CellsAboveBase},
      {"trails", K::kCount, nullptr, &TRunMeasures::Trails},
      {"largest_trail", K::kCount, nullptr, &TRunMeasures::LargestTrail},
      {"agents_on_trails", K::kCount, nullptr, &TRunMeasures::AgentsOnTrails},
      {"total_chemical", K::kCount, nullptr, &TRunMeasures::TotalChemical},
      {"last_change_step", K::kCount, nullptr, &TRunMeasures::LastChangeStep},
      {"steps_run", K::kCount, nullptr, &TRunMeasures::StepsRun},
      {"wall_seconds", K::kDecimal, nullptr, &TRunMeasures::WallSeconds, 3},
    });
    return c;
  }();
  return columns;
}

// TLineReader compares the first line of a file with this text exactly, so renaming, adding or
// moving a column makes files written before unreadable.
const std::string& ResultsHeader() {
  static const std::string header = [] {
    std::string h;
    for (const auto& c : ResultColumns()) {
      if (!h.empty()) h += ',';
      h += c.Name;
    }
    return h;
  }();
  return header;
}

TRunIdentity RunIdentity(const TRunParams& p, long long totalRuns, const std::string& sweepId) {
  TRunIdentity id;
  id.Run = p.Run;
  id.TotalRuns = totalRuns;
  for (const TParameter* parameter : WorldColumns())
    id.Parameters[parameter->Id] = ParameterValue(*parameter, p.Setup, p.Controls);
  // The cast keeps the fraction of whole-number sizes for the rounding: 25 over 10 goes in as 2.5,
  // not 2.
  id.Cols = RoundHalfEven(static_cast<double>(p.Setup.Width) / p.Setup.CellSize);
  id.Rows = RoundHalfEven(static_cast<double>(p.Setup.Height) / p.Setup.CellSize);
  id.Steps = p.Steps;
  id.AverageFrom = p.AverageFrom;
  id.StopWhenFrozen = p.StopWhenFrozen;
  id.Seed = p.Seed;
  id.SweepId = sweepId;
  return id;
}

// Writes the identity in the table's order by hand, then lets the table drive the measures. RowOf
// reads in the same order, so the two change together.
std::string ResultRow(const TRunIdentity& id, const TRunMeasures& m) {
  std::string row;
  const auto add = [&](const std::string& field) {
    // An empty row marks the first field. That works because the run number always has at least
    // one digit; a later empty field would still get its comma.
    if (!row.empty()) row += ',';
    row += field;
  };
  add(std::to_string(id.Run));
  add(std::to_string(id.TotalRuns));
  for (const TParameter* parameter : WorldColumns()) add(ParameterText(*parameter, id.Parameters[parameter->Id]));
  for (const long long v : {id.Cols, id.Rows, id.Steps, id.AverageFrom, id.StopWhenFrozen}) add(std::to_string(v));
  add(std::to_string(id.Seed));
  add(id.SweepId);
  // Walks the whole table, but identity columns hold no member pointer and add nothing here, as
  // they are already written.
  for (const auto& c : ResultColumns()) {
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          if constexpr (std::is_same_v<T, double TRunMeasures::*>) {
            char text[64];
            // The column sets the places: a mean of 12.5 with 6 places is written as 12.500000, so
            // a value read back is the rounded one.
            std::snprintf(text, sizeof text, "%.*f", c.Places, m.*field);
            add(text);
          } else if constexpr (!std::is_same_v<T, std::monostate>) {
            add(std::to_string(m.*field));
          }
        },
        c.Field);
  }
  row += '\n';
  return row;
}

std::string ResultRow(const TRunParams& p, long long totalRuns, const std::string& sweepId, const TRunMeasures& m) {
  return ResultRow(RunIdentity(p, totalRuns, sweepId), m);
}

std::vector<TResultValue> ResultValues(const TRunIdentity& id, const TRunMeasures& m) {
  // From the row's own text, so that every value is what the file says.
  std::string row = ResultRow(id, m);
  row.pop_back();  // the line end
  return RowValues(row);
}

std::vector<TResultValue> ResultValues(const TRunParams& p, long long totalRuns, const std::string& sweepId,
                                       const TRunMeasures& m) {
  return ResultValues(RunIdentity(p, totalRuns, sweepId), m);
}

// Expects one complete row without its line end. Fields are indexed by the table with no count of
// their own, and std::stoll throws on text that is no number, so lines from outside go through
// TLineReader first.
std::vector<TResultValue> RowValues(const std::string& line) {
  const auto fields = Split(line, ',');
  const auto& columns = ResultColumns();
  std::vector<TResultValue> values;
  values.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    switch (columns[i].Kind) {
      case TColumnKind::kCount:
      case TColumnKind::kInteger: values.emplace_back(std::stoll(fields[i])); break;
      case TColumnKind::kDecimal: values.emplace_back(std::strtod(fields[i].c_str(), nullptr)); break;
      case TColumnKind::kWord:
      case TColumnKind::kId: values.emplace_back(fields[i]); break;
    }
  }
  return values;
}

namespace {

// Tests the half-open range [from, to). An empty range is false, which is what refuses an empty
// field, a lone "-" and a number ending in its point.
bool Digits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Why a field does not fit its column, or nothing when it does.
std::optional<std::string> CheckField(const TResultColumn& column, const std::string& field) {
  switch (column.Kind) {
    case TColumnKind::kCount:
      // Eighteen digits always fit in a long long, whose maximum has nineteen, so the std::stoll
      // calls that follow a passed check cannot overflow.
      if (field.size() <= 18 && Digits(field, 0, field.size())) return std::nullopt;
      return std::string("a whole number, 0 or more");
    case TColumnKind::kInteger: {
      // Skips one leading minus for the digit test; the sign still counts towards the 18
      // characters.
      const std::size_t from = !field.empty() && field[0] == '-' ? 1 : 0;
      if (field.size() <= 18 && Digits(field, from, field.size())) return std::nullopt;
      return std::string("a whole number");
    }
    case TColumnKind::kDecimal: {
      const auto dot = field.find('.');
      // Both sides of the point need digits: "3.25" and "3" pass, ".5" and "5." do not. Signs,
      // exponents and "nan" fail as well.
      if (field.size() <= 30 && (dot == std::string::npos ? Digits(field, 0, field.size())
                                                          : Digits(field, 0, dot) && Digits(field, dot + 1, field.size())))
        return std::nullopt;
      return std::string("a decimal number, 0 or more");
    }
    case TColumnKind::kWord: {
      if (ParseParameter(*column.Words, field)) return std::nullopt;
      return Accepts(*column.Words);
    }
    case TColumnKind::kId:
      // The 17 characters are the "s" and its 16 digits. Only lower-case hex is accepted.
      if (field.size() == 17 && field[0] == 's' && field.find_first_not_of("0123456789abcdef", 1) == std::string::npos)
        return std::nullopt;
      return std::string("s and 16 hex digits");
  }
  return std::nullopt;
}

// The row whose fields, each one checked against its column, are `fields`.
TResultRow RowOf(const std::vector<std::string>& fields, std::string line) {
  const auto whole = [&](std::size_t i) { return std::stoll(fields[i]); };
  TResultRow row;
  TRunIdentity& id = row.Identity;
  // One index runs through identity and measures alike, so each read must advance it by exactly
  // one field.
  std::size_t i = 0;
  id.Run = whole(i++);
  id.TotalRuns = whole(i++);
  for (const TParameter* parameter : WorldColumns()) {
    // Dereferencing the parsed word relies on CheckField having accepted the same field with the
    // same parser.
    id.Parameters[parameter->Id] = parameter->Words.empty() ? whole(i) : *ParseParameter(*parameter, fields[i]);
    ++i;
  }
  for (long long* v : {&id.Cols, &id.Rows, &id.Steps, &id.AverageFrom, &id.StopWhenFrozen}) *v = whole(i++);
  id.Seed = static_cast<std::uint32_t>(whole(i++));
  id.SweepId = fields[i++];
  const auto& columns = ResultColumns();
  // The index now stands on the first measure column, the one after sweep_id.
  for (; i < columns.size(); ++i) {
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          if constexpr (std::is_same_v<T, double TRunMeasures::*>)
            row.Measures.*field = std::strtod(fields[i].c_str(), nullptr);
          else if constexpr (std::is_same_v<T, int TRunMeasures::*>)
            row.Measures.*field = static_cast<int>(whole(i));
          else if constexpr (!std::is_same_v<T, std::monostate>)
            row.Measures.*field = whole(i);
        },
        columns[i].Field);
  }
  // Undoes a seed formed as base plus run number, modulo 2^32. With seed 2 and run 5 the 64-bit
  // difference wraps, the cast keeps its low 32 bits, 4294967293, and adding 5 to that gives 2
  // again.
  row.BaseSeed = static_cast<std::uint32_t>(id.Seed - static_cast<std::uint64_t>(id.Run));
  row.Line = std::move(line);
  return row;
}

// A field quoted in a message: short enough for one line.
std::string Shown(const std::string& field) {
  return "'" + (field.size() > 40 ? field.substr(0, 40) + "..." : field) + "'";
}

}  // namespace

namespace {

// Checks the lines of one results file as they come, the header first, and
// keeps its rows.
class TLineReader {
 public:
  TLineReader(const std::string& name, bool dropCutTail, bool emptyIsOk)
      : name_(name), notResults_("'" + name + "' is not a results file: "), dropCutTail_(dropCutTail),
        emptyIsOk_(emptyIsOk) {}

  // One whole line, without its end; why the file is refused.
  std::optional<std::string> Line(std::string line) {
    // Goes first, so an overlong line is never split or quoted. TooLong reports lineNo_ + 1, hence
    // the count rises only after it.
    if (auto why = TooLong(line.size())) return why;
    ++lineNo_;
    if (lineNo_ == 1) {
      if (line == ResultsHeader()) return std::nullopt;
      if (line.find(",seed,final_marked,") != std::string::npos)
        return "'" + name_ + "' was written by an earlier torvella-sim, without the sweep_id column that "
               "tells its sweep; run the sweep again";
      return notResults_ + "line 1 is not the results header";
    }
    const auto& columns = ResultColumns();
    const auto fields = Split(line, ',');
    const std::string where = notResults_ + "line " + std::to_string(lineNo_) + " ";
    // The count has to match before the loop below may index fields by column.
    if (fields.size() != columns.size())
      return where + "has " + std::to_string(fields.size()) + " fields, not " + std::to_string(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (auto accepts = CheckField(columns[i], fields[i]))
        return where + "has " + Shown(fields[i]) + " as " + columns[i].Name + ", which takes " + *accepts;
    }
    // Checks what a column's kind cannot express. Runs count from 0, so run 7 of 8 is valid and
    // run 8 of 8 is not; the seed must fit 32 bits, so RowOf's cast loses nothing.
    const auto run = ParseWhole(fields[0], 0, TSweepPlan::kMaxRuns - 1);
    const auto total = ParseWhole(fields[1], 1, TSweepPlan::kMaxRuns);
    const auto seed = ParseWhole(fields[kSeedColumn], 0, 4294967295LL);
    if (!run || !total || !seed || *run >= *total) return where + "has no valid run, total_runs and seed";
    rows_.push_back(RowOf(fields, std::move(line)));
    return std::nullopt;
  }

  // Why the next line, `length` bytes long so far, makes the file no
  // results file: no line of one is that long.
  std::optional<std::string> TooLong(std::size_t length) const {
    if (length <= kMaxResultsLine) return std::nullopt;
    return notResults_ + "line " + std::to_string(lineNo_ + 1) + " is longer than " +
           std::to_string(kMaxResultsLine) + " bytes";
  }

  // The end of the text: `tail` is what followed the last line end; why
  // the file is refused.
  std::optional<std::string> End(const std::string& tail) {
    // Nothing at all was read. This is told apart from a header without rows, which is accepted
    // below whatever emptyIsOk_ says.
    if (lineNo_ == 0 && tail.empty()) {
      if (emptyIsOk_) return std::nullopt;
      return notResults_ + "it is empty";
    }
    if (tail.empty()) return std::nullopt;
    // A last line without its end is the trace of a write cut short.
    if (dropCutTail_ && lineNo_ > 0) return std::nullopt;
    // A header cut short ends here even with dropCutTail_, since no whole line came before it to
    // show that this is a results file.
    return notResults_ + "line " + std::to_string(lineNo_ + 1) + " is cut short";
  }

  // Not const, so that the parsing functions can move the rows out once reading has succeeded.
  std::vector<TResultRow>& Rows() { return rows_; }

 private:
  std::string name_;
  std::string notResults_;
  bool dropCutTail_;
  bool emptyIsOk_;
  // Whole lines taken so far, the header included; messages count from 1.
  long long lineNo_ = 0;
  std::vector<TResultRow> rows_;
};

// Reads the file at path line by line into `reader`, keeping its text in
// `text` when that is given; the reason when it cannot be read or is
// refused. A line too long to be one of a results file ends the reading
// at once, so that an endless input without line breaks (/dev/zero) costs
// neither memory nor time.
std::optional<std::string> ReadLines(const std::string& path, TLineReader& reader, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot read '" + path + "': " + std::strerror(errno);
  struct stat st {};
  int error = 0;
  // Opening a directory for reading can succeed, so it is caught here and reported like any other
  // read error.
  if (::fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  std::string pending;  // the line under way
  std::optional<std::string> refused;
  char buffer[1 << 16];
  while (error == 0 && !refused) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal arrived before any data did; the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    // Appended before the lines are checked, so after a refusal the caller's text holds what was
    // read up to then.
    if (text) text->append(buffer, static_cast<std::size_t>(n));
    const char* from = buffer;
    const char* const end = buffer + n;
    // A line may span two reads: "12,3" at the end of one buffer waits in pending until "4" and
    // the line end arrive, and the reader gets "12,34".
    while (!refused && from < end) {
      const char* const lineEnd = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
      if (!lineEnd) {
        pending.append(from, end);
        // Tested on the unfinished line too, which bounds pending to the limit plus one buffer.
        refused = reader.TooLong(pending.size());
        break;
      }
      pending.append(from, lineEnd);
      refused = reader.Line(std::move(pending));
      // A moved-from string has unspecified contents, so it must be cleared before the next line
      // is built in it.
      pending.clear();
      from = lineEnd + 1;
    }
  }
  ::close(fd);
  // The code was saved when the call failed, because close may change errno. A read error takes
  // precedence over a refusal.
  if (error != 0) return "cannot read '" + path + "': " + std::strerror(error);
  if (refused) return refused;
  return reader.End(pending);
}

}  // namespace

// Gives the rows, or the reason the text is refused as a string. The name serves the messages
// only; nothing is opened.
std::variant<std::vector<TResultRow>, std::string> ParseResults(const std::string& text, const std::string& name,
                                                                bool dropCutTail, bool emptyIsOk) {
  TLineReader reader(name, dropCutTail, emptyIsOk);
  std::size_t from = 0;
  for (;;) {
    const auto end = text.find('\n', from);
    if (end == std::string::npos) break;
    if (auto why = reader.Line(text.substr(from, end - from))) return *why;
    from = end + 1;
  }
  const std::string tail = text.substr(from);
  // The tail does not pass through Line, so its length is checked here, as ReadLines does for its
  // pending text.
  if (auto why = reader.TooLong(tail.size())) return *why;
  if (auto why = reader.End(tail)) return *why;
  return std::move(reader.Rows());
}

std::variant<std::vector<TResultRow>, std::string> ReadResults(const std::string& path, bool dropCutTail,
                                                               bool emptyIsOk) {
  TLineReader reader(path, dropCutTail, emptyIsOk);
  if (auto why = ReadLines(path, reader, nullptr)) return *why;
  return std::move(reader.Rows());
}

// Runs the strict checks, so a cut tail or an empty file is refused, and drops the parsed rows.
// The file's text is appended to whatever the string already holds.
std::optional<std::string> ReadResultsText(const std::string& path, std::string& text) {
  TLineReader reader(path, /*dropCutTail=*/false, /*emptyIsOk=*/false);
  return ReadLines(path, reader, &text);
}

// The shard decides which runs are waited for: with Index 1, Count 3 and runCount 8 they are 1, 4
// and 7.
TResultsWriter::TResultsWriter(std::ostream& out, TShard shard, long long runCount)
    : out_(out), shard_(shard), runCount_(runCount), next_(shard.Index) {}

void TResultsWriter::WriteHeader() {
  out_ << ResultsHeader() << '\n';
  out_.flush();
}

// Rows may come in any order. If runs finish as 2, 0, 1 in an unsharded sweep, 2 is held, 0 goes
// out at once, and 1 releases both itself and 2.
void TResultsWriter::Add(long long run, std::string row) {
  held_.emplace(run, std::move(row));
  Drain();
}

void TResultsWriter::Drain() {
  bool wrote = false;
  while (next_ < runCount_) {
    const auto it = held_.find(next_);
    // The next run in order is still missing, so everything after it waits, however much has
    // finished.
    if (it == held_.end()) break;
    out_ << it->second;
    held_.erase(it);
    next_ += shard_.Count;
    wrote = true;
  }
  // Flushes once per batch, so finished rows leave the stream's buffer without a flush for each.
  if (wrote) out_.flush();
}

// Writes rows still waiting behind a run that has not come, so finished work is kept when the
// order cannot be completed. next_ stays where it is, so the missing run, if added later, lands
// after them.
void TResultsWriter::WriteHeld() {
  for (const auto& [run, row] : held_) out_ << row;
  held_.clear();
  out_.flush();
}

}  // namespace torvella::lab
