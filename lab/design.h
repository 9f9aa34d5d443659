#pragma once
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/parameters.h"
#include "naming.h"

namespace torvella::lab {

// A design table: the swept parameters named by a CSV header and one run
// per row, for samples that are not full grids (a Latin hypercube, a
// Sobol sequence, a hand-picked list).
struct TDesign {
  std::vector<EParameter> Parameters;    // the swept parameters, in the header's order
  std::vector<std::vector<int>> Rows;    // values as a sweep axis holds them
};

// Reads FILE: a header of sweep names (cell_size is taken for cell-size,
// as the results file spells it) and rows of single values, written as a
// sweep writes them (whole numbers, "roulette", "ten", ...); a number with
// only zeros after the point is taken as the whole number. A table as
// spreadsheets save it reads too: a byte-order mark at the start, CRLF line
// ends, values in quotes that have no comma or quote inside. On refusal
// returns one line naming the file, the line (and the column where one
// value is at fault) and what is wrong.
// Longer tables are refused before they fill the memory: a row costs far
// more in memory than in the file. Lines are at most kMaxDesignLine bytes.
inline constexpr long long kMaxDesignRows = 1'000'000;
inline constexpr std::size_t kMaxDesignLine = 64 * 1024;

// Its messages name the parameters as `names` does.
std::variant<TDesign, std::string> ReadDesign(const std::string& path, const TNaming& names);

// The checks of the reader for a table held otherwise (a DataFrame):
// adds the column `given` (a sweep name or a results column name) to the
// design's names, or says why not ("'x', which is not one of ...",
// "cell-size twice"); and the value a cell's text stands for, or why it
// is refused. Names are said as `names` says them.
std::optional<std::string> AddDesignColumn(TDesign& design, const std::string& given, const TNaming& names);
std::variant<int, std::string> DesignValue(const TParameter& kind, const std::string& cell, const TNaming& names);
// The same from a stream; path names it in messages.
std::variant<TDesign, std::string> ReadDesign(std::istream& in, const std::string& path, const TNaming& names);

}  // namespace torvella::lab
