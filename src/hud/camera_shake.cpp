/*
 * Moves the camera object for impact effects by writing its local position, and for trauma shakes
 * its local rotation, frame by frame from routines. Start stores the rest position, and both kinds
 * of shake add their offset to it afresh each frame, so offsets never build up. A plain shake
 * takes random directions; a trauma shake samples PerlinNoise, whose neighbouring values are
 * close, and so sways smoothly. isShaking is the state they share: the starting calls set it, and
 * a routine's last step or StopShake clears it.
 */
#include "hud/camera_shake.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zf {

namespace {

// Ken Perlin's reference permutation, repeated so lookups never wrap inside a cell.
constexpr std::array<uint8_t, 256> kPermutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Masking with 255 maps negative coordinates into the table too (-1 becomes 255), so the pattern
// repeats every 256 cells.
int Hash(int x, int y) { return kPermutation[(kPermutation[x & 255] + y) & 255]; }

// Dot product of the corner's gradient (one of eight directions) with the offset to the point.
float Gradient(int hash, float x, float y) {
  switch (hash & 7) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x;
    case 5:
      return -x;
    case 6:
      return y;
    default:
      return -y;
  }
}

// The curve is flat at 0 and 1, which hides the seams between cells; Fade(0.5) is 0.5.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

float PerlinNoise(float x, float y) {
  // Floor, not a plain cast, keeps dx in 0..1 below zero: x = -0.25 gives cell -1 and dx 0.75,
  // where a cast would give cell 0 and dx -0.25.
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const int xi = static_cast<int>(fx);
  const int yi = static_cast<int>(fy);
  const float dx = x - fx;
  const float dy = y - fy;
  const float u = Fade(dx);
  const float v = Fade(dy);
  const float n00 = Gradient(Hash(xi, yi), dx, dy);
  const float n10 = Gradient(Hash(xi + 1, yi), dx - 1.0f, dy);
  const float n01 = Gradient(Hash(xi, yi + 1), dx, dy - 1.0f);
  const float n11 = Gradient(Hash(xi + 1, yi + 1), dx - 1.0f, dy - 1.0f);
  const float a = n00 + (n10 - n00) * u;
  const float b = n01 + (n11 - n01) * u;
  const float n = a + (b - a) * v;  // about -1..1
  // Maps n to 0..1, so 0.5 becomes 0.75; the trauma shake undoes this with 2p - 1.
  return std::clamp(0.5f + 0.5f * n, 0.0f, 1.0f);
}

void CameraShake::Awake() { cameraTransform = ObjectRef(gameObject()); }

// Must run before the first shake, since shakes are centred on this position and end there.
void CameraShake::Start() {
  if (Transform* t = CameraTransform()) originalPosition = t->localPosition;
}

Transform* CameraShake::CameraTransform() const { return cameraTransform.transform(); }

Vector3 CameraShake::RandomInsideUnitSphere() {
  Random& r = world().random();
  // Draws points in a cube until one lies in the sphere: (0.8, 0.8, 0) has squared length 1.28 and
  // is redrawn, (0.5, 0.5, 0.5) has 0.75 and is kept. The result is not normalised, so its length
  // varies the strength of a jolt.
  for (;;) {
    // One draw a statement: the order of a call's arguments is the compiler's choice.
    const float x = r.Range(-1.0f, 1.0f);
    const float y = r.Range(-1.0f, 1.0f);
    const float z = r.Range(-1.0f, 1.0f);
    const Vector3 v(x, y, z);
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

void CameraShake::ShakeCamera(float duration, float intensity) { ShakeCamera(duration, intensity, 1.0f, true); }

void CameraShake::ShakeCamera(float duration, float intensity, float decreaseFactor, bool randomizeDirection) {
  // A shake in progress is never cut short or doubled by a later request.
  if (isShaking) return;
  // Set before the routine starts, because a shake of duration 0 clears the flag in its first step
  // and must not have it set again afterwards.
  isShaking = true;
  StartRoutine(Shake(duration, intensity, decreaseFactor, randomizeDirection));
}

Routine CameraShake::Shake(float duration, float intensity, float decreaseFactor, bool randomizeDirection) {
  float elapsed = 0.0f;
  Vector3 direction = RandomInsideUnitSphere();
  for (;;) {
    // Looked up again after each wait, as the object may have gone between frames.
    Transform* t = CameraTransform();
    // Testing for the end first puts the camera back exactly and keeps a duration of 0 from
    // reaching the division below.
    if (elapsed >= duration) {
      if (t) t->localPosition = originalPosition;
      isShaking = false;
      co_return;
    }
    if (randomizeDirection) direction = RandomInsideUnitSphere();
    // Fades linearly: with duration 2, intensity 0.4 and elapsed 0.5 the factor is 0.75, so the
    // offset is at most 0.3.
    if (t) t->localPosition = originalPosition + direction * intensity * (1.0f - elapsed / duration);
    // decreaseFactor speeds up the shake's own clock: a factor of 2 ends a 1 s shake after about
    // 0.5 s.
    elapsed += world().time().deltaTime() * decreaseFactor;
    co_await NextFrame();
  }
}

void CameraShake::ShakeTrauma(float trauma, float recoverySpeed, float maxAngularShake, float maxPositionalShake) {
  isShaking = true;
  StartRoutine(Trauma(trauma, recoverySpeed, maxAngularShake, maxPositionalShake));
}

Routine CameraShake::Trauma(float trauma, float recoverySpeed, float maxAngularShake, float maxPositionalShake) {
  Transform* start = CameraTransform();
  const Quaternion rest = start ? start->localRotation : Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
  for (;;) {
    Transform* t = CameraTransform();
    if (trauma <= 0.01f) {
      if (t) {
        t->localPosition = originalPosition;
        t->localRotation = rest;
      }
      isShaking = false;
      co_return;
    }
    // Squaring makes weak trauma fade quickly: 0.5 gives a quarter of the full shake.
    const float s = trauma * trauma;
    const float time = static_cast<float>(world().time().gameTime()) * 25.0f;
    // Three different paths through the same noise, along x, along y and along the diagonal, give
    // the axes separate motions.
    const Vector3 noise(2.0f * PerlinNoise(time, 0.0f) - 1.0f, 2.0f * PerlinNoise(0.0f, time) - 1.0f,
                        2.0f * PerlinNoise(time, time) - 1.0f);
    if (t) {
      t->localPosition = originalPosition + maxPositionalShake * s * noise;
      t->localRotation = rest * math::Euler(maxAngularShake * s * noise);
    }
    // With recoverySpeed 0.5, a trauma of 1 falls to the 0.01 limit in about 2 s.
    trauma = std::clamp(trauma - recoverySpeed * world().time().deltaTime(), 0.0f, 1.0f);
    co_await NextFrame();
  }
}

void CameraShake::StopShake() {
  // Stopped routines never reach their own last step, so the flag and the position are reset here.
  StopAllRoutines();
  isShaking = false;
  if (Transform* t = CameraTransform()) t->localPosition = originalPosition;
}

}  // namespace zf
