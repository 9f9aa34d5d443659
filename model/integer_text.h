#pragma once
#include <optional>
#include <stdexcept>
#include <string>

namespace torvella {

// The conversion error raised when typed text is not a whole number.
class TConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole number the way the entries of the window accept it: leading
// blanks, an optional sign, then decimal digits or a hexadecimal number
// written with '$', 'x', 'X', '0x' or '0X' in front. Nothing may follow the
// digits. Decimal values must fit in 32 bits; hexadecimal ones may use all
// 32 bits and are then read as a two's complement value ($FFFFFFFF is -1).
std::optional<int> TryStrToInt(const std::string& text);

// As TryStrToInt, but raises TConvertError with the message
// "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

std::string InvalidIntegerMessage(const std::string& text);

}  // namespace torvella
