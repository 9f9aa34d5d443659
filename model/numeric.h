#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

// Number rules that every trajectory depends on: the rounding of reals to
// integers and the two angle factors, whose pi (3.141592654) is slightly
// larger than the true value. Several step and drawing results rest on that
// excess, so the factors must be used exactly as written here.
namespace torvella {

inline constexpr long double kDegToRad = 0.017453292522222223L;
inline constexpr long double kRadToDeg = 57.29577950560105L;

// Round to nearest, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Relies on the default floating-point rounding mode, which nothing in the
// program changes.
inline std::int32_t RoundHalfEven(long double v) {
  return static_cast<std::int32_t>(std::nearbyintl(v));
}

// Degrees to radians as the program forms an angle: the product in extended
// precision, then held as a 64-bit real.
inline double DegreesToRadians(std::int32_t degrees) {
  return static_cast<double>(static_cast<long double>(degrees) * kDegToRad);
}

}  // namespace torvella
