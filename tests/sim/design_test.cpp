// The design reader: what a spreadsheet or a script writes is read as the
// plain table it means, and what cannot be read unambiguously is refused in
// one line that says where.
#include "lab/design.h"

#include "cli/naming.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>

namespace torvella::sim {
using namespace lab;
namespace {

using namespace std::string_literals;

// Both outcomes come back in one variant, the table or the refusal text, so a test has to check
// which it holds before std::get, which throws on the other one. The text is read from memory, and
// "d.csv" is just the name the refusals quote.
std::variant<TDesign, std::string> Read(const std::string& text) {
  std::istringstream in(text);
  return ReadDesign(in, "d.csv", cli::RunnerNaming());
}

// Name ends up in the gtest test name, so it must be unique in its list and made of letters,
// digits and underscores.
struct TReadCase {
  const char* Name;
  std::string Table;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TReadCase& c, std::ostream* out) { *out << c.Name; }

class SpreadsheetTable : public ::testing::TestWithParam<TReadCase> {};

// Each table means the plain one: threshold and selection, two rows.
TEST_P(SpreadsheetTable, ReadsAsThePlainTable) {
  // The expected table is itself read, not built by hand. A reader that refused everything would
  // therefore stop here, not pass by comparing two refusals.
  const auto plain = Read("threshold,selection\n5,hill\n90,roulette\n");
  ASSERT_TRUE(std::holds_alternative<TDesign>(plain)) << std::get<std::string>(plain);
  const auto read = Read(GetParam().Table);
  // The message on the right is evaluated only when the check fails, and then the variant does
  // hold the string.
  ASSERT_TRUE(std::holds_alternative<TDesign>(read)) << std::get<std::string>(read);
  EXPECT_EQ(std::get<TDesign>(read).Parameters, std::get<TDesign>(plain).Parameters);
  EXPECT_EQ(std::get<TDesign>(read).Rows, std::get<TDesign>(plain).Rows);
}

// The last row of BlankAndEmptyQuotedLinesSkipped has no line end, and the lines it skips are an
// empty one, one holding just a pair of quotes before CRLF, and one of two spaces. In
// ZeroFractionAndSomeQuoted, 5.000 has to come out equal to 5.
INSTANTIATE_TEST_SUITE_P(
    Design, SpreadsheetTable,
    ::testing::Values(
        TReadCase{"ByteOrderMark", "\xEF\xBB\xBFthreshold,selection\n5,hill\n90,roulette\n"},
        TReadCase{"CrLf", "threshold,selection\r\n5,hill\r\n90,roulette\r\n"},
        TReadCase{"QuotedNames", "\"threshold\",\"selection\"\n5,hill\n90,roulette\n"},
        TReadCase{"QuotedValues", "threshold,selection\n\"5\",\"hill\"\n\"90\", \"roulette\" \n"},
        TReadCase{"AllAtOnce", "\xEF\xBB\xBF\"threshold\",\"selection\"\r\n\"5\",\"hill\"\r\n\"90\",\"roulette\"\r\n"},
        TReadCase{"BlankAndEmptyQuotedLinesSkipped", "threshold,selection\n5,hill\n\n\"\"\r\n  \n90,roulette"},
        TReadCase{"ZeroFractionAndSomeQuoted", "\"threshold\",selection\n5.000,\"hill\"\n90,roulette\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Message is the whole refusal, compared for equality, so a change of one word in the reader has
// to be made here too.
struct TRefusalCase {
  const char* Name;
  // A std::string and not a char pointer, because the UTF-16 cases hold zero bytes.
  std::string Table;
  std::string Message;
};

void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.Name; }

class RefusedTable : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(RefusedTable, SaysWhereInOneLine) {
  const auto read = Read(GetParam().Table);
  // An accepted table must stop the test here, or the std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), GetParam().Message);
}

// The ending shared by the refusals that concern quotes.
const std::string kQuotes = "; write the value without quotes";

INSTANTIATE_TEST_SUITE_P(
    Design, RefusedTable,
    ::testing::Values(
        TRefusalCase{"CommaInsideQuotedValue", "threshold,agents\n5,10\n7,\"10,20\"\n",
                     "the design 'd.csv': line 3, column 2: a quoted value with a comma inside" + kQuotes},
        TRefusalCase{"CommaInsideQuotedName", "\"threshold,agents\"\n5,10\n",
                     "the design 'd.csv': line 1, column 1: a quoted value with a comma inside" + kQuotes},
        TRefusalCase{"CommaInsideQuotesClosedWithCrLf", "threshold,agents\r\n\"5,\"\r\n",
                     "the design 'd.csv': line 2, column 1: a quoted value with a comma inside" + kQuotes},
        TRefusalCase{"QuoteInsideQuotedValue", "threshold\n\"1\"\"0\"\n",
                     "the design 'd.csv': line 2, column 1: a quoted value with a quote inside" + kQuotes},
        TRefusalCase{"QuoteNotClosed", "threshold,agents\n5,\"10\n20\"\n",
                     "the design 'd.csv': line 2, column 2: a quote that is not closed on its line" + kQuotes},
        TRefusalCase{"LoneQuote", "threshold\n\"\n",
                     "the design 'd.csv': line 2, column 1: a quote that is not closed on its line" + kQuotes},
        TRefusalCase{"QuoteAfterValue", "threshold,agents\n5,10\"\n",
                     "the design 'd.csv': line 2, column 2: a quote inside a value" + kQuotes},
        TRefusalCase{"ByteOrderMarkOfAJoinedTable", "threshold\n5\n\xEF\xBB\xBFthreshold\n6\n",
                     "the design 'd.csv': line 3, column 1: a byte-order mark inside the table, where only its "
                     "very start may have one; were two tables joined?"},
        TRefusalCase{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBFthreshold\n5\n",
                     "the design 'd.csv': line 1, column 1: a byte-order mark inside the table, where only its "
                     "very start may have one; were two tables joined?"},
        TRefusalCase{"Utf16", "\xFF\xFEt\0h\0r\0e\0s\0h\0o\0l\0d\0\n\0"s,
                     "the design 'd.csv': line 1, column 1: a UTF-16 byte-order mark; save the table as UTF-8 or "
                     "ASCII"},
        TRefusalCase{"Utf16WithoutMark", "threshold\n\x35\0\n\0"s,
                     "the design 'd.csv': line 2, column 1: a zero byte, as a table saved as UTF-16 has; save the "
                     "table as UTF-8 or ASCII"},
        TRefusalCase{"OldMacLineEnds", "threshold\r5\r90\r",
                     "the design 'd.csv': line 1, column 1: a carriage return inside a line; save the table with "
                     "LF or CRLF line ends"},
        // What was refused before keeps its words.
        TRefusalCase{"DuplicateColumn", "threshold,agents,threshold\n1,2,3\n",
                     "the design 'd.csv': line 1 names threshold twice"},
        TRefusalCase{"DuplicateColumnInTwoSpellings", "cell_size,\"cell-size\"\n1,2\n",
                     "the design 'd.csv': line 1 names cell-size twice"},
        TRefusalCase{"EmptyQuotedName", "threshold,\"\"\n1,2\n",
                     "the design 'd.csv': a column of line 1 has no name (write the table without an index "
                     "column)"},
        TRefusalCase{"TooFewValues", "threshold,wiggle\n\"5\"\n", "the design 'd.csv': line 2 has 1 values, not 2"},
        TRefusalCase{"EmptyQuotedValue", "threshold,wiggle\n5,\"\"\n",
                     "the design 'd.csv': line 2, wiggle: '' is not a single value"},
        TRefusalCase{"NoRows", "\xEF\xBB\xBFthreshold\r\n\r\n", "the design 'd.csv' has no rows"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Design, UnknownColumnIsNamedAsWrittenWithoutItsQuotes) {
  // The third header ends in a carriage return, which the line feed added below turns into a CRLF
  // line end; it must not show up in the quoted name.
  for (const std::string header : {"threshold,colour", "threshold,\"colour\"", "\xEF\xBB\xBFthreshold,colour\r"}) {
    const auto read = Read(header + "\n1,2\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << header;
    // With position 0, rfind can match only at the very start, so 0 means the message begins this
    // way. The rest, the list of known names, is left unchecked so that a new parameter does not
    // break the test.
    EXPECT_EQ(std::get<std::string>(read).rfind("the design 'd.csv': line 1 names 'colour', which is not one of ", 0),
              0u)
        << std::get<std::string>(read);
  }
}

}  // namespace
}  // namespace torvella::sim
