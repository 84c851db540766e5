#pragma once
// The game's own single-precision math functions: the same bits on every build.
//
// The C library's sinf, cosf, atan2f, powf... are not the same everywhere: glibc (the desktop)
// and musl (the browser build) round them differently in the last bit for some arguments, so
// one match played by both drifts apart within seconds. float_math.cpp defines these functions
// under their C names too (sinf, cosf, sincosf, tanf, asinf, acosf, atanf, atan2f, expf, logf,
// powf, hypotf). Linked into the program, they take the C library's place for every caller:
// the game, GLM and the standard library's float overloads, and Bullet (on the desktop the
// executable's definitions come before libm's for the shared Bullet libraries too; in the
// browser build the static link takes them instead of musl's).
//
// Each is computed in double precision from the float argument (exact range reduction for the
// trig functions, polynomials accurate to about 1e-16) and rounded to float once, so it is
// correctly rounded but for arguments whose exact result lies within about 2^-50 of a halfway
// point between two floats. It uses only +, -, *, / and the square root, which IEEE 754 fixes
// bit for bit; no library call, no table but the bits of 2/pi. The special values (zeros,
// infinities, NaN, domain errors) are C99's; errno is not set.

namespace zf::fmath {

float Sin(float x);
float Cos(float x);
void SinCos(float x, float* sin, float* cos);
float Tan(float x);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Log(float x);
float Pow(float x, float y);
float Hypot(float x, float y);

}  // namespace zf::fmath
