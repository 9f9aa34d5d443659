/*
 * Runs tables of texts through TryStrToInt and StrToInt, which must agree: an accepted text gives
 * the same value from both, and a refused one gives no value from the first and a TConvertError
 * from the second.
 */
#include <gtest/gtest.h>

#include "model/integer_text.h"

namespace torvella {
namespace {

struct TAccepted {
  const char* text;
  int value;
};

TEST(IntegerText, AcceptsDecimalAndHexadecimalForms) {
  const TAccepted cases[] = {
      {"0", 0},           {"4", 4},
      {"  7", 7},         {"+12", 12},
      {"-5", -5},         {"007", 7},
      {"$1A", 26},        {"$1a", 26},
      {"0x1A", 26},       {"0X1a", 26},
      {"x10", 16},        {"X10", 16},
      {"-$10", -16},      {" $A", 10},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},  // all 32 bits of a hexadecimal number are taken
      {"$000000001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Stops here on a refused text, since the next line dereferences the result.
    ASSERT_TRUE(TryStrToInt(c.text).has_value());
    EXPECT_EQ(*TryStrToInt(c.text), c.value);
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

TEST(IntegerText, RejectsAnythingElseWithTheMessage) {
  // The value decides, not the digit count: $100000000 needs 33 bits and is refused, though the
  // equally long $000000001 is taken. Spaces may lead but not trail.
  const char* rejected[] = {"",     " ",     "-",  "+",   "abc",  "4 ",   "4a",        "1.5",
                            "$",    "0x",    "$G", "--1", "- 1",  "\t4",  "2147483648", "-2147483649",
                            "$100000000", "1e3", "٣", "0x-1"};
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TryStrToInt(text).has_value());
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error raised";
    } catch (const TConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace torvella
