// FILE.meta.json is JSON that any reader takes, whatever bytes the paths
// and arguments it records hold.
#include "lab/provenance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using testing::ReadFile;
using testing::RunSim;
using testing::TScratchDir;

struct TTextCase {
  const char* Name;
  std::string Given;  // the bytes of an argument
  std::string Read;   // the string a JSON reader gets back
};

void PrintTo(const TTextCase& c, std::ostream* out) { *out << c.Name; }

class RecordedArgument : public ::testing::TestWithParam<TTextCase> {};

TEST_P(RecordedArgument, ParsesBackAsItsText) {
  TProvenance what;
  what.Origin.Arguments = {"--results", GetParam().Given};
  const std::string text = ProvenanceJson(what);
  // nlohmann's parser refuses any byte that is not well-formed UTF-8.
  const auto doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc.at("command_line").size(), 3u) << text;
  EXPECT_EQ(doc.at("command_line").at(2).get<std::string>(), GetParam().Read) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Provenance, RecordedArgument,
    ::testing::Values(TTextCase{"Ascii", "r.csv", "r.csv"},
                      TTextCase{"Escaped", "a\"b\\c\nd\te\x01", "a\"b\\c\nd\te\x01"},
                      TTextCase{"Utf8", "r\xC3\xA9sultat-\xE6\x97\xA5-\xF0\x9F\x98\x80.csv",
                                "r\xC3\xA9sultat-\xE6\x97\xA5-\xF0\x9F\x98\x80.csv"},
                      TTextCase{"Utf8AtTheVeryEnd", "r-\xF0\x9F\x98\x80", "r-\xF0\x9F\x98\x80"},
                      TTextCase{"Latin1Byte", "r\xFF.csv", "r\\xFF.csv"},
                      TTextCase{"LeadByteAlone", "r\xC3.csv", "r\\xC3.csv"},
                      TTextCase{"LeadByteAtTheEnd", "r\xC3", "r\\xC3"},
                      TTextCase{"BothAndAGoodOne", "\xFF\xC3\xC3\xA9", "\\xFF\\xC3\xC3\xA9"},
                      TTextCase{"CutSequence", "\xE2\x82.csv", "\\xE2\\x82.csv"},
                      TTextCase{"Overlong", "\xC0\xAF", "\\xC0\\xAF"},
                      TTextCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      TTextCase{"BeyondUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The control characters keep the spelling the files have always had, so
// a file's bytes do not depend on the writer behind them.
TEST(Provenance, ControlCharactersKeepTheirSpelling) {
  TProvenance what;
  what.Origin.Arguments = {"a\b\f\x01\x1f\x7f\n\r\t\"\\b"};
  const std::string text = ProvenanceJson(what);
  EXPECT_NE(text.find(R"(["torvella-sim", "a\u0008\u000c\u0001\u001f)" "\x7f" R"(\n\r\t\"\\b"])"), std::string::npos)
      << text;
}

TEST(Provenance, AResultsPathThatIsNotUtf8GivesJsonThatParses) {
  TScratchDir dir;
  const std::string results = (dir / "r\xFF\xC3.csv").string();
  const auto r = RunSim({"--seed", "1", "--steps", "5", "--sweep", "threshold=5,10", "--results", results});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = ReadFile(results + ".meta.json");
  nlohmann::json doc;
  ASSERT_NO_THROW(doc = nlohmann::json::parse(text)) << text;
  const auto& args = doc.at("command_line");
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.back().get<std::string>(), (dir / "r\\xFF\\xC3.csv").string());
  EXPECT_EQ(doc.at("plan").at("axes").at(0).at("values"), nlohmann::json::parse("[5, 10]"));
}

}  // namespace
}  // namespace torvella::sim
