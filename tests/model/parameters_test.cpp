#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/parameters.h"

namespace torvella {
namespace {

// A value held as a number (a Python keyword) and the same value written
// on a command line are taken or refused alike, at every edge of every
// parameter's range and for every word.
TEST(Parameters, InRangeAgreesWithTheTextParser) {
  for (const TParameter& p : Parameters()) {
    std::vector<long long> probes = {-1, 0, 1, 2, 3, kMaxAngle, kMaxAngle + 1, kUnbounded, kUnbounded - 1};
    if (p.Words.empty()) {
      for (const long long edge : {p.Low, p.High})
        for (const long long d : {-1LL, 0LL, 1LL}) probes.push_back(edge + d);
    }
    for (const long long v : probes) {
      const auto parsed = p.Words.empty() ? ParseParameter(p, std::to_string(v)) : ParseParameter(p, ParameterText(p, v));
      EXPECT_EQ(InRange(p, v), parsed.has_value() && *parsed == v) << p.Option << " " << v;
    }
    for (const auto& w : p.Words) EXPECT_TRUE(InRange(p, w.Value)) << p.Option << " " << w.Text;
  }
}

// The ends of a few ranges, stated: a check that took every number, or
// none, would pass the comparison above only if the parser did the same.
TEST(Parameters, InRangeAtTheEnds) {
  struct TCase {
    EParameter Id;
    long long Value;
    bool Taken;
  };
  const TCase cases[] = {
      {EParameter::kCellSize, 0, false},        {EParameter::kCellSize, 1, true},
      {EParameter::kCellSize, 10, true},        {EParameter::kCellSize, 11, false},
      {EParameter::kAgents, -2147483648LL, true}, {EParameter::kAgents, -2147483649LL, false},
      {EParameter::kAgents, 10'000'000, true},  {EParameter::kAgents, 10'000'001, false},
      {EParameter::kSeed, 4294967295LL, true},  {EParameter::kSeed, 4294967296LL, false},
      {EParameter::kSeed, -1, false},           {EParameter::kSelection, kHillClimbing, true},
      {EParameter::kSelection, 7, false},       {EParameter::kCentres, 1, true},
      {EParameter::kCentres, 2, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(InRange(Parameter(c.Id), c.Value), c.Taken) << Parameter(c.Id).Option << " " << c.Value;
}

}  // namespace
}  // namespace torvella
