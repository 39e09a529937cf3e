#include "intro/sine_table.h"

#include <cmath>

#include "platform/runtime/runtime.h"

namespace intro {

std::array<std::uint8_t, 256> SineTable;
const std::uint8_t* SineTableRef = nullptr;

namespace {

// The table is computed in six-byte reals: a 40-bit mantissa, every result
// rounded to it. Their cosine is short of 1 in magnitude by one unit in the
// last place (cos 0 just below 1, cos pi just above -1).
constexpr int kMantissaBits = 40;

double real48(double v) {
    if (v == 0) return 0;
    int e;
    const double m = std::frexp(v, &e);  // 0.5 <= |m| < 1
    return std::ldexp(std::nearbyint(std::ldexp(m, kMantissaBits)), e - kMantissaBits);
}

double cos48(double x) {
    const double c = real48(std::cos(x));
    int e;
    std::frexp(c, &e);
    return real48(c - std::copysign(std::ldexp(1.0, e - kMantissaBits), c));
}

}  // namespace

void BuildSineTable() {
    const double pi = real48(3.14159265358979323846);
    for (int i = 0; i < 256; ++i) {
        double x = real48(i * pi);
        x = real48(x / 128);
        double c = real48(cos48(x) * 128);
        c = real48(c + 127);
        SineTable[rtl::Index(i, 256)] = rtl::Byte(long(std::trunc(c)));
    }
}

}  // namespace intro
