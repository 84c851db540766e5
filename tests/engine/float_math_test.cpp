// The game's own float math (engine/float_math.h): correctly rounded against long double on a
// sample of every function's arguments, C99's special values, and the C names (sinf...) taking
// the C library's place for the standard library's and GLM's float functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/glm.hpp>
#include <limits>
#include <random>
#include <vector>

#include "engine/float_math.h"

namespace zf {
namespace {

// Copies the bits with memcpy because reading a float through an integer pointer breaks C++
// aliasing rules. FromBits(1), for example, is the smallest positive subnormal, 2^-149, which the
// special values below expect from Pow(2, -149).
float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
// Stricter than == about zeros and looser about NaN: 0.0f and -0.0f compare equal with == but
// differ in the sign bit, so they fail here, while two NaNs match whatever their payload bits are.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b); }

/// The error of `got` in units in the last place of the float nearest `exact`.
double UlpError(float got, long double exact) {
  // An infinite or NaN result has no distance to measure, so it counts as infinitely wrong.
  // Callers must therefore sample only arguments whose exact result fits a float: Exp stops at
  // 88.7 because Exp(89) is already inf.
  if (std::isinf(got) || std::isnan(got)) return std::numeric_limits<double>::infinity();
  // frexp gives |exact| = m * 2^e with m in [0.5, 1), and a float carries 24 significant bits, so
  // its last place is worth 2^(e-24). For exact = 1, e is 1 and the unit 2^-23. Below the normal
  // range the spacing stops shrinking, hence the floor at 2^-149.
  int e = 0;
  std::frexp(static_cast<double>(std::fabs(exact)), &e);
  const long double ulp = std::ldexp(1.0L, std::max(e - 24, -149));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// A correctly rounded result is within half a unit of the exact value; long double's own error
// (2^-40 of a float's unit) is the slack.
constexpr double kHalfUlp = 0.5 + 1e-6;

// One row of the table below. The lambdas there capture nothing, which is what lets them convert
// to the plain function pointer in `exact`.
struct Unary {
  const char* name;
  float (*fn)(float);
  long double (*exact)(long double);
  float lo, hi;  // the arguments sampled: uniform in [lo, hi], and every float bit pattern in it
};

// Mixes two samples, since neither covers the range alone: uniform draws almost never land near
// zero, while random bit patterns spread over all exponents and reach tiny and subnormal values.
// The result holds 200000 values, or one more when the last round adds two.
std::vector<float> Arguments(float lo, float hi, std::mt19937_64& rng) {
  std::vector<float> out;
  // The distribution requires hi - lo to be no more than the largest float, about 3.4e38. The
  // widest range used, -1.5e38 to 1.5e38, spans 3e38 and just fits.
  std::uniform_real_distribution<float> uniform(lo, hi);
  while (out.size() < 200000) {
    out.push_back(uniform(rng));
    const float any = FromBits(static_cast<uint32_t>(rng()));
    // A NaN pattern fails both comparisons and is dropped, and so are infinities, as the bounds
    // are finite.
    if (any >= lo && any <= hi) out.push_back(any);
  }
  return out;
}

TEST(FloatMath, CorrectlyRoundedAgainstLongDouble) {
  const Unary cases[] = {
      {"Sin", fmath::Sin, [](long double x) { return sinl(x); }, -1e4f, 1e4f},
      {"Sin (huge)", fmath::Sin, [](long double x) { return sinl(x); }, -1.5e38f, 1.5e38f},
      {"Cos", fmath::Cos, [](long double x) { return cosl(x); }, -1e4f, 1e4f},
      {"Cos (huge)", fmath::Cos, [](long double x) { return cosl(x); }, -1.5e38f, 1.5e38f},
      {"Tan", fmath::Tan, [](long double x) { return tanl(x); }, -1e3f, 1e3f},
      {"Asin", fmath::Asin, [](long double x) { return asinl(x); }, -1.0f, 1.0f},
      {"Acos", fmath::Acos, [](long double x) { return acosl(x); }, -1.0f, 1.0f},
      {"Atan", fmath::Atan, [](long double x) { return atanl(x); }, -1e6f, 1e6f},
      {"Exp", fmath::Exp, [](long double x) { return expl(x); }, -103.0f, 88.7f},
      {"Log", fmath::Log, [](long double x) { return logl(x); }, 0.0f, 3e38f},
  };
  // The fixed seed makes failures repeatable. The generator runs on from case to case, so adding
  // or reordering rows changes the arguments later rows get.
  std::mt19937_64 rng(23);
  for (const Unary& c : cases) {
    SCOPED_TRACE(c.name);
    int wrong = 0;
    for (float x : Arguments(c.lo, c.hi, rng)) {
      const double err = UlpError(c.fn(x), c.exact(x));
      // The increment sits behind the error test, so `wrong` counts every miss while only the
      // first three of each function are printed. The check after the loop then reports the total.
      if (err > kHalfUlp && ++wrong <= 3)
        ADD_FAILURE() << c.name << "(" << std::hexfloat << x << ") is off by " << err << " ulp";
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(FloatMath, TwoArgumentFunctionsCorrectlyRounded) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<float> plane(-50.0f, 50.0f), base(0.0f, 100.0f), power(-20.0f, 20.0f),
      damping(0.5f, 1.0f), step(0.0f, 0.05f);
  // Shared by Atan2, Hypot and Pow, so the three detailed reports are for the whole test and not
  // per function.
  int wrong = 0;
  auto check = [&](const char* name, float got, long double exact, float a, float b) {
    const double err = UlpError(got, exact);
    if (err > kHalfUlp && ++wrong <= 3)
      ADD_FAILURE() << name << "(" << std::hexfloat << a << ", " << b << ") is off by " << err << " ulp";
  };
  for (int i = 0; i < 100000; ++i) {
    const float y = plane(rng), x = plane(rng);
    check("Atan2", fmath::Atan2(y, x), atan2l(y, x), y, x);
    // Raw bit patterns pair arguments of wildly different exponents, where y / x may overflow or
    // underflow. Infinities, NaNs and the pair of two zeros are left to the special values test.
    const float by = FromBits(static_cast<uint32_t>(rng())), bx = FromBits(static_cast<uint32_t>(rng()));
    if (std::isfinite(by) && std::isfinite(bx) && (by != 0 || bx != 0))
      check("Atan2", fmath::Atan2(by, bx), atan2l(by, bx), by, bx);
    check("Hypot", fmath::Hypot(y, x), hypotl(y, x), y, x);
    // Bullet's damping (1 - d)^dt, and powers of every size that stay within floats.
    const float d = damping(rng), dt = step(rng);
    check("Pow", fmath::Pow(d, dt), powl(d, dt), d, dt);
    const float b = base(rng), p = power(rng);
    // The long double result decides whether the pair is usable: 100^20 is 1e40, too big for a
    // float, and 100^-20 is 1e-40, a subnormal. The bounds also drop a zero base, whose power is 0
    // or inf.
    const long double exact = powl(b, p);
    if (exact > 1e-37L && exact < 3e38L) check("Pow", fmath::Pow(b, p), exact, b, p);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FloatMath, SpecialValuesAreC99s) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float pi = static_cast<float>(M_PI), half_pi = static_cast<float>(M_PI_2),
              quarter_pi = static_cast<float>(M_PI_4);
  // The calls run while the array is being filled, so each row already holds its result. Expected
  // values are compared by SameFloat, which makes the sign of every zero in `want` part of the
  // test.
  struct One {
    const char* name;
    float got, want;
  } ones[] = {
      {"Sin(-0)", fmath::Sin(-0.0f), -0.0f},
      {"Sin(inf)", fmath::Sin(inf), nan},
      {"Sin(nan)", fmath::Sin(nan), nan},
      {"Cos(-0)", fmath::Cos(-0.0f), 1.0f},
      {"Cos(-inf)", fmath::Cos(-inf), nan},
      {"Tan(-0)", fmath::Tan(-0.0f), -0.0f},
      {"Asin(-0)", fmath::Asin(-0.0f), -0.0f},
      {"Asin(1)", fmath::Asin(1.0f), half_pi},
      {"Asin(-1)", fmath::Asin(-1.0f), -half_pi},
      {"Asin(1.5)", fmath::Asin(1.5f), nan},
      {"Acos(1)", fmath::Acos(1.0f), 0.0f},
      {"Acos(-1)", fmath::Acos(-1.0f), pi},
      {"Acos(-2)", fmath::Acos(-2.0f), nan},
      {"Atan(-0)", fmath::Atan(-0.0f), -0.0f},
      {"Atan(inf)", fmath::Atan(inf), half_pi},
      {"Atan(-inf)", fmath::Atan(-inf), -half_pi},
      {"Exp(-inf)", fmath::Exp(-inf), 0.0f},
      {"Exp(inf)", fmath::Exp(inf), inf},
      {"Exp(89)", fmath::Exp(89.0f), inf},
      {"Exp(-104)", fmath::Exp(-104.0f), 0.0f},
      {"Exp(-0)", fmath::Exp(-0.0f), 1.0f},
      {"Log(0)", fmath::Log(0.0f), -inf},
      {"Log(-0)", fmath::Log(-0.0f), -inf},
      {"Log(-1)", fmath::Log(-1.0f), nan},
      {"Log(1)", fmath::Log(1.0f), 0.0f},
      {"Log(inf)", fmath::Log(inf), inf},
      {"Atan2(0, -0)", fmath::Atan2(0.0f, -0.0f), pi},
      {"Atan2(-0, -0)", fmath::Atan2(-0.0f, -0.0f), -pi},
      {"Atan2(-0, 0)", fmath::Atan2(-0.0f, 0.0f), -0.0f},
      {"Atan2(-0, 1)", fmath::Atan2(-0.0f, 1.0f), -0.0f},
      {"Atan2(1, 0)", fmath::Atan2(1.0f, 0.0f), half_pi},
      {"Atan2(-1, -0)", fmath::Atan2(-1.0f, -0.0f), -half_pi},
      {"Atan2(inf, inf)", fmath::Atan2(inf, inf), quarter_pi},
      {"Atan2(inf, -inf)", fmath::Atan2(inf, -inf), static_cast<float>(3 * M_PI_4)},
      {"Atan2(1, -inf)", fmath::Atan2(1.0f, -inf), pi},
      {"Atan2(-1, inf)", fmath::Atan2(-1.0f, inf), -0.0f},
      {"Atan2(nan, 1)", fmath::Atan2(nan, 1.0f), nan},
      {"Pow(nan, 0)", fmath::Pow(nan, 0.0f), 1.0f},
      {"Pow(1, nan)", fmath::Pow(1.0f, nan), 1.0f},
      {"Pow(-1, inf)", fmath::Pow(-1.0f, inf), 1.0f},
      {"Pow(0.5, inf)", fmath::Pow(0.5f, inf), 0.0f},
      {"Pow(0.5, -inf)", fmath::Pow(0.5f, -inf), inf},
      {"Pow(2, -inf)", fmath::Pow(2.0f, -inf), 0.0f},
      {"Pow(-0, -3)", fmath::Pow(-0.0f, -3.0f), -inf},
      {"Pow(-0, -2)", fmath::Pow(-0.0f, -2.0f), inf},
      {"Pow(-0, 3)", fmath::Pow(-0.0f, 3.0f), -0.0f},
      {"Pow(-0, 0.5)", fmath::Pow(-0.0f, 0.5f), 0.0f},
      {"Pow(-inf, 3)", fmath::Pow(-inf, 3.0f), -inf},
      {"Pow(-inf, -3)", fmath::Pow(-inf, -3.0f), -0.0f},
      {"Pow(-inf, 2)", fmath::Pow(-inf, 2.0f), inf},
      {"Pow(inf, -1)", fmath::Pow(inf, -1.0f), 0.0f},
      {"Pow(-2, 3)", fmath::Pow(-2.0f, 3.0f), -8.0f},
      {"Pow(-2, 0.5)", fmath::Pow(-2.0f, 0.5f), nan},
      {"Pow(2, 128)", fmath::Pow(2.0f, 128.0f), inf},
      {"Pow(2, -149)", fmath::Pow(2.0f, -149.0f), FromBits(1)},
      {"Pow(-3, 2^25)", fmath::Pow(-3.0f, 33554432.0f), inf},
      {"Hypot(inf, nan)", fmath::Hypot(inf, nan), inf},
      {"Hypot(nan, 1)", fmath::Hypot(nan, 1.0f), nan},
      {"Hypot(3e38, 3e38)", fmath::Hypot(3e38f, 3e38f), static_cast<float>(std::hypot(3e38, 3e38))},
  };
  for (const One& c : ones) EXPECT_TRUE(SameFloat(c.got, c.want)) << c.name << " = " << c.got << ", not " << c.want;
  float s = 0, co = 0;
  // SinCos returns both results through pointers and so doesn't fit the table; the sine must keep
  // the sign of -0.
  fmath::SinCos(-0.0f, &s, &co);
  EXPECT_TRUE(SameFloat(s, -0.0f) && SameFloat(co, 1.0f));
}

/// Arguments for which the C library's own function (libm's, found by name in it) gives
/// another float than the game's: where a call that still reached libm would show.
template <class Libm, class Ours>
std::vector<float> WhereLibmDiffers(Libm libm, Ours ours, float lo, float hi) {
  // Stops at 20 differing arguments or after 200000 draws, whichever comes first, so the list may
  // be short or empty and the caller has to handle that.
  std::vector<float> out;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<float> uniform(lo, hi);
  for (int i = 0; i < 200000 && out.size() < 20; ++i) {
    const float x = uniform(rng);
    if (!SameFloat(libm(x), ours(x))) out.push_back(x);
  }
  return out;
}

TEST(FloatMath, TheCNamesAreTheGamesForTheStandardLibraryAndGlm) {
  void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(libm, nullptr) << dlerror();
  // Looking the name up through libm's own handle gives the C library's function even though the
  // program defines a sinf of its own. A plain ::sinf here would compare the game's function with
  // itself.
  auto* libm_sinf = reinterpret_cast<float (*)(float)>(dlsym(libm, "sinf"));
  auto* libm_atan2f = reinterpret_cast<float (*)(float, float)>(dlsym(libm, "atan2f"));
  ASSERT_TRUE(libm_sinf && libm_atan2f);
  const std::vector<float> sines = WhereLibmDiffers(libm_sinf, fmath::Sin, -100.0f, 100.0f);
  // Fixing the second argument at 0.75 turns atan2 into a one-argument function that
  // WhereLibmDiffers can sample.
  const std::vector<float> slopes = WhereLibmDiffers([&](float x) { return libm_atan2f(x, 0.75f); },
                                                     [](float x) { return fmath::Atan2(x, 0.75f); }, -10.0f, 10.0f);
  // The two libraries disagree somewhere; if libm ever gave the game's results everywhere,
  // there would be nothing left to tell apart.
  if (sines.empty() || slopes.empty()) GTEST_SKIP() << "libm gives the game's results on the sample";
  for (float x : sines) {
    volatile float v = x;  // not folded by the compiler
    EXPECT_TRUE(SameFloat(std::sin(v), fmath::Sin(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameFloat(glm::sin(v), fmath::Sin(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameFloat(::sinf(v), fmath::Sin(x))) << std::hexfloat << x;
  }
  for (float y : slopes) {
    // Volatile for the same reason as above: a result computed at compile time would never go
    // through the linked atan2f.
    volatile float v = y;
    EXPECT_TRUE(SameFloat(std::atan2(v, 0.75f), fmath::Atan2(y, 0.75f))) << std::hexfloat << y;
    EXPECT_TRUE(SameFloat(glm::atan(v, 0.75f), fmath::Atan2(y, 0.75f))) << std::hexfloat << y;
  }
  // A library loaded with the program finds the game's sinf first, as Bullet does.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sinf"), reinterpret_cast<void*>(&::sinf));
  // The pointers taken from this handle must not be called after this point.
  dlclose(libm);
}

}  // namespace
}  // namespace zf
