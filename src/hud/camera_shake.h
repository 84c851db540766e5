#pragma once
// Shakes of the match camera. A plain shake jolts the camera's local position along random
// directions, fading over its duration; a request during a shake is dropped, so shakes never
// overlap. A trauma shake moves and turns the camera along smooth noise while its trauma
// recovers.

#include "engine/engine.h"

namespace zf {

class CameraShake : public Component {
 public:
  /// The camera's own object, taken at creation.
  ObjectRef cameraTransform;
  /// Its local position at start: every shake returns to it.
  Vector3 originalPosition{0.0f};
  bool isShaking = false;

  /// A shake of `duration` s at `intensity`, with a new direction every frame; ignored while
  /// another shake runs.
  void ShakeCamera(float duration, float intensity);
  /// The same with the fade rate and the direction changes chosen by the caller.
  void ShakeCamera(float duration, float intensity, float decreaseFactor, bool randomizeDirection);
  /// A trauma shake: starts even while another shake runs. Position and rotation follow 2D
  /// noise scaled by trauma squared; trauma falls by `recoverySpeed` per second.
  void ShakeTrauma(float trauma, float recoverySpeed, float maxAngularShake, float maxPositionalShake);
  /// Ends every shake and puts the camera back at `originalPosition`.
  void StopShake();

 protected:
  void Awake() override;
  void Start() override;

 private:
  Routine Shake(float duration, float intensity, float decreaseFactor, bool randomizeDirection);
  Routine Trauma(float trauma, float recoverySpeed, float maxAngularShake, float maxPositionalShake);
  Vector3 RandomInsideUnitSphere();
  Transform* CameraTransform() const;
};

/// Two-dimensional gradient noise in 0..1 (0.5 at every lattice point), smooth and repeatable.
float PerlinNoise(float x, float y);

}  // namespace zf
