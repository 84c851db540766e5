#pragma once
// The camera (field of view, world-to-screen projection) and the look of the scene: lights,
// sky, fog.

#include <string>

#include "engine/engine.h"

namespace zf {

class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.1f;
  float farClipPlane = 500.0f;
  /// Screen size used for projections; taken from the input service when it is present.
  int pixelWidth() const;
  int pixelHeight() const;
  /// Screen point of a world position: x, y in pixels from the bottom-left, z the depth in
  /// world units in front of the camera (negative behind it).
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  /// The first enabled camera tagged "MainCamera", or any enabled camera.
  static Camera* main(const World& world);

  /// Set by tests and the headless runner when there is no input service.
  int overrideWidth = 0;
  int overrideHeight = 0;
};

enum class LightType { Directional, Point };

class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color{1.0f};
  float intensity = 1.0f;
  bool castShadows = true;
};

/// The scene's sky, fog and ambient light. One per view; the renderer reads the first
/// active one.
class RenderSettings : public Component {
 public:
  /// Name of the sky material in use: "Sunny", "Sunset", "Night", "Cloudy", or "" for none.
  std::string skyMaterial = "Sunny";
  bool fog = true;
  Color fogColor{0.75f, 0.82f, 0.9f, 1.0f};
  float fogDensity = 0.006f;
  Color ambientColor{0.45f, 0.45f, 0.5f, 1.0f};

  static RenderSettings* Current(const World& world);
};

/// Draws one of the game's generated meshes ("Pitch", "Borders", "Stands", "GoalFrame",
/// "GoalNet", "Ball", "GroundMarker", "BallArrow", ...) at its object's transform.
class MeshRenderer : public Component {
 public:
  std::string mesh;
  Color color{1.0f};
  bool castShadows = true;
  bool unlit = false;
};

/// A humanoid avatar drawn from generated body parts and posed by the Animator on the same
/// object. What it wears are child objects with an AvatarPart; only the active ones are drawn.
/// The side, keeper flag and name are what the renderer shows of the player behind the avatar
/// (kit colours, the name plate over its child "Label"); the game keeps them current.
class AvatarRenderer : public Component {
 public:
  Color skinColor{0.87f, 0.68f, 0.53f, 1.0f};
  float height = 1.8f;
  /// "Red", "Blue", or "" (no kit colours of a side).
  std::string side;
  /// Wears the goalkeeper's shirt of its side.
  bool keeper = false;
  /// Shown on the name plate; "" shows none.
  std::string displayName;
  /// The local user's avatar (its name plate is highlighted).
  bool localUser = false;
};

/// A garment or cosmetic item of an avatar: its slot ("Shirt", "Shorts", "Socks", "Shoes",
/// "Hair", "Beard") and variant (the item's file name, also the object's name), tinted.
class AvatarPart : public Component {
 public:
  std::string slot;
  std::string variant;
  Color color{1.0f};
};

}  // namespace zf
