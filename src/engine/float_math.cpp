// The game's own single-precision math functions (see float_math.h): double precision inside,
// one rounding to float at the end. This file includes no C math header: it defines the C
// library's names itself, and is compiled without builtins (src/CMakeLists.txt), so that the
// compiler neither folds nor replaces what it computes here.
#include "engine/float_math.h"

#include <cstdint>

namespace zf::fmath {
namespace {

__extension__ using U128 = unsigned __int128;
__extension__ using I128 = __int128;

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
// pi/2 in three parts, the first two of 33 significant bits: k times either is exact for |k| < 2^20.
constexpr double kPio2Part1 = 0x1.921fb544p+0;
constexpr double kPio2Part2 = 0x1.0b4611a6p-34;
constexpr double kPio2Part3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPiDouble = 0x1.45f306dc9c883p-1;
/// Below this the three parts reduce exactly enough (k < 2^16); above it, Payne and Hanek.
constexpr float kShortReductionLimit = 1e5f;
// ln 2 in two parts: the first has 32 significant bits, so k * kLn2Hi is exact for |k| < 2^21.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// The first 448 bits of 2/pi, most significant first: 2/pi = 0.A2F9836E...
constexpr uint64_t kTwoOverPi[7] = {0xA2F9836E4E441529ULL, 0xFC2757D1F534DDC0ULL, 0xDB6295993C439041ULL,
                                    0xFE5163ABDEBBC561ULL, 0xB7246E3A424DD2E0ULL, 0x06492EEA09D1921CULL,
                                    0xFE1DEB1CB129A73EULL};

uint32_t BitsOf(float x) { return __builtin_bit_cast(uint32_t, x); }
uint64_t BitsOf(double x) { return __builtin_bit_cast(uint64_t, x); }
double DoubleOf(uint64_t u) { return __builtin_bit_cast(double, u); }
bool IsNan(float x) { return x != x; }
bool IsInf(float x) { return (BitsOf(x) & 0x7FFFFFFFu) == 0x7F800000u; }
float Abs(float x) { return __builtin_bit_cast(float, BitsOf(x) & 0x7FFFFFFFu); }
bool SignBit(float x) { return (BitsOf(x) >> 31) != 0; }
double Sqrt(double x) { return __builtin_sqrt(x); }  // IEEE 754's square root, correctly rounded
float Nan() { return __builtin_nanf(""); }
float Inf() { return __builtin_inff(); }
/// 2^k for the exponents of normal doubles.
double Pow2(int k) { return DoubleOf(static_cast<uint64_t>(k + 1023) << 52); }

// sin r and cos r for |r| <= pi/4 (a little more is fine): Taylor series to r^19 and r^18,
// whose remainders are under 1e-19 there.
double SinKernel(double r) {
  if (r == 0.0) return r;  // -0 stays -0
  const double z = r * r;
  const double p =
      -1.0 / 6.0 +
      z * (1.0 / 120.0 +
           z * (-1.0 / 5040.0 +
                z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 +
                                           z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0 +
                                                                          z * (1.0 / 355687428096000.0 +
                                                                               z * (-1.0 / 121645100408832000.0))))))));
  return r + r * z * p;
}
double CosKernel(double r) {
  const double z = r * r;
  const double p =
      1.0 / 24.0 +
      z * (-1.0 / 720.0 +
           z * (1.0 / 40320.0 +
                z * (-1.0 / 3628800.0 +
                     z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0 +
                                                   z * (1.0 / 20922789888000.0 + z * (-1.0 / 6402373705728000.0)))))));
  return 1.0 - 0.5 * z + z * z * p;
}

/// The 64 bits of 2/pi after its first `b` bits.
uint64_t TwoOverPiBits(int b) {
  const int w = b >> 6;
  const int o = b & 63;
  return o == 0 ? kTwoOverPi[w] : (kTwoOverPi[w] << o) | (kTwoOverPi[w + 1] >> (64 - o));
}

/// Payne and Hanek's reduction of a finite float a >= pi/4: a = (n + f) * pi/2 with n an
/// integer and |f| <= 1/2, the product a * 2/pi taken exactly to 128 bits after the point.
/// Returns n mod 4 and sets r = f * pi/2.
int Reduce(float a, double* r) {
  const uint32_t u = BitsOf(a);
  const uint64_t m = (u & 0x7FFFFFu) | 0x800000u;
  const int e = static_cast<int>(u >> 23) - 150;  // a = m * 2^e, e >= -24 here
  // Bits of 2/pi before `s` contribute multiples of 4 (whole turns) and are skipped.
  const int s = e > 2 ? e - 2 : 0;
  const uint64_t w2 = TwoOverPiBits(s), w1 = TwoOverPiBits(s + 64), w0 = TwoOverPiBits(s + 128);
  // P = m * (the 192 bits of 2/pi after s), as four 64-bit words p3:p2:p1:p0.
  U128 t = static_cast<U128>(m) * w0;
  const uint64_t p0 = static_cast<uint64_t>(t);
  t = static_cast<U128>(m) * w1 + (t >> 64);
  const uint64_t p1 = static_cast<uint64_t>(t);
  t = static_cast<U128>(m) * w2 + (t >> 64);
  const U128 high = t;  // p3:p2
  const U128 low = (static_cast<U128>(p1) << 64) | p0;
  // a * 2/pi = P * 2^(e - s - 192): its binary point lies `point` bits up in P (190..216).
  const int point = 192 - (e - s);
  const int shift = point - 128;  // 62..88
  int n = static_cast<int>((high >> shift) & 3);
  const U128 fraction = (low >> shift) | (high << (128 - shift));
  const I128 f = static_cast<I128>(fraction);  // the fraction, over 1/2 taken as negative
  if (f < 0) n = (n + 1) & 3;
  const double fd = static_cast<double>(static_cast<int64_t>(f >> 64)) * 0x1p-64 +
                    static_cast<double>(static_cast<uint64_t>(f)) * 0x1p-128;
  *r = fd * kPio2;
  return n;
}

/// The quadrant and the reduced argument of a finite x: x = n * pi/2 + r, |r| <= pi/4.
int Quadrant(float x, double* r) {
  const float a = Abs(x);
  if (a <= static_cast<float>(kPio4)) {  // (a zero keeps its sign: the kernels return r as it is)
    *r = x;
    return 0;
  }
  int n;
  if (a < kShortReductionLimit) {
    // Cody and Waite: a - k * pi/2 with the first part's product and difference exact.
    const double ad = a;
    const int64_t k = static_cast<int64_t>(ad * kTwoOverPiDouble + 0.5);
    const double kd = static_cast<double>(k);
    *r = ((ad - kd * kPio2Part1) - kd * kPio2Part2) - kd * kPio2Part3;
    n = static_cast<int>(k & 3);
  } else {
    n = Reduce(a, r);
  }
  if (SignBit(x)) {
    *r = -*r;
    return (4 - n) & 3;
  }
  return n;
}

double SinOf(int n, double r) {
  switch (n) {
    case 0:
      return SinKernel(r);
    case 1:
      return CosKernel(r);
    case 2:
      return -SinKernel(r);
    default:
      return -CosKernel(r);
  }
}
double CosOf(int n, double r) { return SinOf((n + 1) & 3, r); }

// atan(i/8) for i = 0..8.
constexpr double kAtanEighths[9] = {0.0,
                                    0x1.fd5ba9aac2f6ep-4,
                                    0x1.f5b75f92c80ddp-3,
                                    0x1.6f61941e4def1p-2,
                                    0x1.dac670561bb4fp-2,
                                    0x1.1e00babdefeb4p-1,
                                    0x1.4978fa3269ee1p-1,
                                    0x1.700a7c5784634p-1,
                                    0x1.921fb54442d18p-1};

/// atan(n / d) for finite n, d >= 0, not both zero, with one division: atan(n / d) =
/// pi/2 - atan(d / n) when n > d; then, with c the eighth nearest n / d, atan(n / d) = atan c +
/// atan u, u = (n - c d) / (d + c n), |u| <= 1/16 or so, and the series of atan u to u^13 (its
/// remainder under 1e-17 of the result).
double AtanOfRatio(double n, double d) {
  const bool inverted = n > d;
  if (inverted) {
    const double t = n;
    n = d;
    d = t;
  }
  const double n16 = 16.0 * n;
  int i = 0;
  for (int k = 1; k <= 15; k += 2) i += n16 >= k * d ? 1 : 0;
  const double c = i * 0.125;
  const double u = (n - c * d) / (d + c * n);
  const double z = u * u;
  const double p =
      -1.0 / 3.0 + z * (1.0 / 5.0 + z * (-1.0 / 7.0 + z * (1.0 / 9.0 + z * (-1.0 / 11.0 + z * (1.0 / 13.0)))));
  const double a = kAtanEighths[i] + (u + u * z * p);
  return inverted ? kPio2 - a : a;
}

// 2^(j/32) for j = 0..31.
constexpr double kExp2Thirtyseconds[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0, 0x1.172b83c7d517bp+0,
    0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0, 0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0,
    0x1.3dea64c123422p+0, 0x1.44e086061892dp+0, 0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0, 0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0, 0x1.ae89f995ad3adp+0,
    0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0, 0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0};
// ln 2 / 32 in two parts, the first of 32 significant bits (k times it is exact for |k| < 2^21).
constexpr double kLn2By32Hi = 0x1.62e42feep-6;
constexpr double kLn2By32Lo = 0x1.a39ef35793c76p-38;
constexpr double k32ByLn2 = 0x1.71547652b82fep+5;

/// e^t for |t| <= 200: t = k ln 2 / 32 + r with |r| <= ln 2 / 64, e^t = 2^(k / 32) e^r with
/// 2^(k mod 32 / 32) from the table and the series of e^r to r^6 (its remainder under 1e-17).
double ExpDouble(double t) {
  const int64_t k = static_cast<int64_t>(t * k32ByLn2 + (t < 0 ? -0.5 : 0.5));
  const double kd = static_cast<double>(k);
  const double r = (t - kd * kLn2By32Hi) - kd * kLn2By32Lo;
  const double p = r + r * r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0)))));
  const int whole = static_cast<int>(k >> 5);  // floor(k / 32)
  const double e = kExp2Thirtyseconds[k & 31] + kExp2Thirtyseconds[k & 31] * p;
  return e * Pow2(whole / 2) * Pow2(whole - whole / 2);
}

// ln(j/32) for j = 23..45.
constexpr double kLnThirtyseconds[23] = {
    -0x1.522ae0738a3d8p-2, -0x1.269621134db92p-2, -0x1.f991c6cb3b379p-3, -0x1.a93ed3c8ad9e3p-3, -0x1.5bf406b543db2p-3,
    -0x1.1178e8227e47cp-3, -0x1.9335e5d594989p-4, -0x1.08598b59e3a07p-4, -0x1.0415d89e74444p-5, 0.0,
    0x1.f829b0e783300p-6,  0x1.f0a30c01162a6p-5,  0x1.6f0d28ae56b4cp-4,  0x1.e27076e2af2e6p-4,  0x1.29552f81ff523p-3,
    0x1.5ff3070a793d4p-3,  0x1.9525a9cf456b4p-3,  0x1.c8ff7c79a9a22p-3,  0x1.fb9186d5e3e2bp-3,  0x1.1675cababa60ep-2,
    0x1.2e8e2bae11d31p-2,  0x1.4618bc21c5ec2p-2,  0x1.5d1bdbf5809cap-2};

/// ln x for a finite x > 0: x = 2^k m with sqrt(1/2) <= m < sqrt 2, c = j/32 the nearest
/// thirty-second to m, ln m = ln c + 2 atanh s with s = (m - c) / (m + c), |s| <= 0.012, its
/// series to s^7 (its remainder under 1e-17 of the result).
double LogDouble(double x) {
  int k = 0;
  if (x < 0x1p-1000) {  // doubles below 2^-1022 lose bits: scale first
    x *= 0x1p100;
    k = -100;
  }
  const uint64_t u = BitsOf(x);
  k += static_cast<int>((u >> 52) & 0x7FF) - 1023;
  double m = DoubleOf((u & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
  if (m > kSqrt2) {
    m *= 0.5;
    ++k;
  }
  const int j = static_cast<int>(m * 32.0 + 0.5);  // 23..45
  const double c = j * (1.0 / 32.0);
  const double s = (m - c) / (m + c);
  const double z = s * s;
  const double ln_m =
      kLnThirtyseconds[j - 23] + (2.0 * s + 2.0 * s * z * (1.0 / 3.0 + z * (1.0 / 5.0 + z * (1.0 / 7.0))));
  const double kd = k;
  return kd * kLn2Hi + (kd * kLn2Lo + ln_m);
}

/// Whether a finite float is an integer, and whether an odd one.
bool IsInteger(float y) {
  const float a = Abs(y);
  if (a >= 0x1p23f) return true;
  return static_cast<float>(static_cast<int32_t>(a)) == a;
}
bool IsOddInteger(float y) {
  const float a = Abs(y);
  if (a >= 0x1p24f || !IsInteger(y)) return false;
  return (static_cast<int32_t>(a) & 1) != 0;
}

}  // namespace

float Sin(float x) {
  if (IsNan(x) || IsInf(x)) return Nan();
  double r;
  const int n = Quadrant(x, &r);
  return static_cast<float>(SinOf(n, r));
}

float Cos(float x) {
  if (IsNan(x) || IsInf(x)) return Nan();
  double r;
  const int n = Quadrant(x, &r);
  return static_cast<float>(CosOf(n, r));
}

void SinCos(float x, float* sin, float* cos) {
  if (IsNan(x) || IsInf(x)) {
    *sin = *cos = Nan();
    return;
  }
  double r;
  const int n = Quadrant(x, &r);
  *sin = static_cast<float>(SinOf(n, r));
  *cos = static_cast<float>(CosOf(n, r));
}

float Tan(float x) {
  if (IsNan(x) || IsInf(x)) return Nan();
  double r;
  const int n = Quadrant(x, &r);
  const double s = SinKernel(r), c = CosKernel(r);
  return static_cast<float>((n & 1) == 0 ? s / c : -c / s);
}

float Asin(float x) {
  const float a = Abs(x);
  if (IsNan(x) || a > 1.0f) return Nan();
  double v = kPio2;
  if (a < 1.0f) {
    const double ad = a;
    v = AtanOfRatio(ad, Sqrt((1.0 - ad) * (1.0 + ad)));
  }
  return static_cast<float>(SignBit(x) ? -v : v);
}

float Acos(float x) {
  if (IsNan(x) || Abs(x) > 1.0f) return Nan();
  const double xd = x;
  const double a = AtanOfRatio(Sqrt((1.0 - xd) * (1.0 + xd)), static_cast<double>(Abs(x)));
  return static_cast<float>(x < 0.0f ? kPi - a : a);
}

float Atan(float x) {
  if (IsNan(x)) return x;
  const double v = IsInf(x) ? kPio2 : AtanOfRatio(Abs(x), 1.0);
  return static_cast<float>(SignBit(x) ? -v : v);
}

float Atan2(float y, float x) {
  if (IsNan(x) || IsNan(y)) return Nan();
  const bool negative_y = SignBit(y);
  double v;
  if (y == 0.0f) {
    v = SignBit(x) ? kPi : 0.0;
  } else if (x == 0.0f) {
    v = kPio2;
  } else if (IsInf(y)) {
    v = IsInf(x) ? (SignBit(x) ? 3.0 * kPio4 : kPio4) : kPio2;
  } else if (IsInf(x)) {
    v = SignBit(x) ? kPi : 0.0;
  } else {
    const double a = AtanOfRatio(Abs(y), Abs(x));
    v = SignBit(x) ? kPi - a : a;
  }
  return static_cast<float>(negative_y ? -v : v);
}

float Exp(float x) {
  if (IsNan(x)) return x;
  if (x > 150.0f) return Inf();
  if (x < -150.0f) return 0.0f;
  return static_cast<float>(ExpDouble(x));
}

float Log(float x) {
  if (IsNan(x)) return x;
  if (x < 0.0f) return Nan();
  if (x == 0.0f) return -Inf();
  if (IsInf(x)) return x;
  return static_cast<float>(LogDouble(x));
}

float Pow(float x, float y) {
  if (y == 0.0f || x == 1.0f) return 1.0f;
  if (IsNan(x) || IsNan(y)) return Nan();
  const float ax = Abs(x);
  if (IsInf(y)) {
    if (ax == 1.0f) return 1.0f;
    return (ax < 1.0f) == SignBit(y) ? Inf() : 0.0f;
  }
  const bool odd = IsOddInteger(y);
  const bool negative = SignBit(x) && odd;
  if (x == 0.0f || IsInf(x)) {
    // A zero and an infinity are each other's reciprocals: 0^y is (1/0)^-y.
    const bool large = (x == 0.0f) == SignBit(y);
    const float v = large ? Inf() : 0.0f;
    return negative ? -v : v;
  }
  if (SignBit(x) && !IsInteger(y)) return Nan();
  double t = static_cast<double>(y) * LogDouble(ax);
  if (t > 200.0) t = 200.0;
  if (t < -200.0) t = -200.0;
  const double v = ExpDouble(t);
  return static_cast<float>(negative ? -v : v);
}

float Hypot(float x, float y) {
  if (IsInf(x) || IsInf(y)) return Inf();
  if (IsNan(x) || IsNan(y)) return Nan();
  const double xd = x, yd = y;
  return static_cast<float>(Sqrt(xd * xd + yd * yd));  // both squares exact, one rounding
}

}  // namespace zf::fmath

// The C library's names, for every caller in the program (see float_math.h).
extern "C" {
float sinf(float x) { return zf::fmath::Sin(x); }
float cosf(float x) { return zf::fmath::Cos(x); }
void sincosf(float x, float* s, float* c) { zf::fmath::SinCos(x, s, c); }
float tanf(float x) { return zf::fmath::Tan(x); }
float asinf(float x) { return zf::fmath::Asin(x); }
float acosf(float x) { return zf::fmath::Acos(x); }
float atanf(float x) { return zf::fmath::Atan(x); }
float atan2f(float y, float x) { return zf::fmath::Atan2(y, x); }
float expf(float x) { return zf::fmath::Exp(x); }
float logf(float x) { return zf::fmath::Log(x); }
float powf(float x, float y) { return zf::fmath::Pow(x, y); }
float hypotf(float x, float y) { return zf::fmath::Hypot(x, y); }
}
