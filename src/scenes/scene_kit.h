#pragma once
// Small builders shared by the view builders: UI rectangles, labels, buttons, bars, points
// and static colliders. Each returns the object or component it made so the caller can wire
// it. UI sizes and positions are in the canvas's reference units (1920 × 1080).

#include <string>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/ui.h"

namespace zf::kit {

/// Physics layers of the game's objects.
constexpr int kDefaultLayer = 0;
constexpr int kGroundLayer = 1;
constexpr int kWallLayer = 2;
constexpr int kPlayerLayer = 9;

/// Anchor presets (anchorMin = anchorMax = the point).
inline const Vector2 kCenter{0.5f, 0.5f};
inline const Vector2 kTopLeft{0.0f, 1.0f};
inline const Vector2 kTop{0.5f, 1.0f};
inline const Vector2 kTopRight{1.0f, 1.0f};
inline const Vector2 kLeft{0.0f, 0.5f};
inline const Vector2 kRight{1.0f, 0.5f};
inline const Vector2 kBottomLeft{0.0f, 0.0f};
inline const Vector2 kBottom{0.5f, 0.0f};
inline const Vector2 kBottomRight{1.0f, 0.0f};

namespace colors {
inline const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline const Color kRed{0.86f, 0.16f, 0.16f, 1.0f};
inline const Color kBlue{0.16f, 0.36f, 0.9f, 1.0f};
inline const Color kPanel{0.05f, 0.07f, 0.12f, 0.78f};
inline const Color kButton{0.13f, 0.55f, 0.95f, 0.95f};
inline const Color kAccent{1.0f, 0.78f, 0.16f, 1.0f};
inline const Color kGhost{1.0f, 1.0f, 1.0f, 0.22f};
}  // namespace colors

/// A canvas at the top of a UI tree.
GameObject& CanvasRoot(World& world, const std::string& name, int sortOrder, GameObject* parent = nullptr);
/// A UI rectangle anchored at one point of its parent.
GameObject& Rect(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position,
                 Vector2 size, Vector2 pivot = {0.5f, 0.5f});
/// A UI rectangle that stretches over its whole parent, inset by `inset` on each side.
GameObject& Stretch(World& world, GameObject& parent, const std::string& name, float inset = 0.0f);
/// A text label filling its own rectangle.
Text& Label(World& world, GameObject& parent, const std::string& name, const std::string& text, Vector2 anchor,
            Vector2 position, Vector2 size, float fontSize, Color color = colors::kWhite, bool bold = false,
            TextAlign align = TextAlign::Center);
/// A plain or rounded panel.
Image& Panel(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
             Color color, float cornerRadius = 0.0f);
/// A button with a centred label (the label is the child "Text").
Button& ButtonWithLabel(World& world, GameObject& parent, const std::string& name, const std::string& label,
                        Vector2 anchor, Vector2 position, Vector2 size, Color color = colors::kButton,
                        float fontSize = 40.0f);
/// A horizontal bar made of a track and a fill image ("Fill"); returns the slider.
Slider& Bar(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
            Color fill, Color track = colors::kGhost);

/// An empty object at a world position (a pitch point).
GameObject& Point(World& world, GameObject* parent, const std::string& name, Vector3 position);
/// A static box collider (and its object) for walls and frames.
GameObject& StaticBox(World& world, GameObject* parent, const std::string& name, Vector3 center, Vector3 size,
                      int layer, float bounciness = 0.0f);
/// A mesh drawn at an object.
MeshRenderer& Mesh(GameObject& obj, const std::string& mesh, Color color = colors::kWhite, bool unlit = false);

}  // namespace zf::kit
