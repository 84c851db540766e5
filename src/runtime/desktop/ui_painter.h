#pragma once
// Draws the world's UI through the renderer's overlay: every active canvas by its sort order,
// its objects in hierarchy order (images, slider fills, texts, text inputs), with the UI
// animation clips applied; the name labels above the avatars; and, on a desktop, small key
// caps beside the HUD's controls.
//
// An Image whose sprite names one of the HUD's shapes is drawn as that shape in its colour:
// "Crosshair" (a ring with ticks), "BallIndicator" (an arrow at the screen's edge pointing away
// from its middle), "BallMarker" (a marker whose tip is at the bottom of the rectangle), "Arrow"
// (an arrow at the top edge pointing up, carried round the centre by the object's rotation
// about the screen normal: a pointer round a joystick ring). Another
// sprite is a picture file; Image::pixels, when set, is the picture itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/engine.h"
#include "platform/input.h"

namespace zf {

class Camera;
class Image;
struct InputBindings;

namespace render {
class Renderer;
}

namespace desktop {

/// What a UI animation clip does to the object that plays it, at a moment of the clip.
struct ClipLook {
  float alpha = 1.0f;  ///< multiplies the alpha of the object and everything below it
  float scale = 1.0f;  ///< about the object's centre, texts included
  float rise = 0.0f;   ///< upward move in reference units
};

/// The look of the game's UI clips at a normalised time (clamped to 0..1): "Uncovered" and
/// "Hidden" hide, "TransitionIn" fades to opaque and "TransitionOut" back out over the clip,
/// "CountDown" pops in large and fades at its end, "AddingScore" pops, rises and then fades.
/// Any other state leaves the object as it is.
ClipLook UiClipLook(std::string_view state, float normalizedTime);

/// A key cap drawn beside a HUD control while that control is shown.
struct KeyCap {
  std::string objectName;  ///< the control's object
  std::string key;         ///< the text on the cap ("Space", "R")
  std::string caption;     ///< a word beside the cap, or ""
  /// Where the cap's centre goes: a point of the control's rectangle (0..1 each way, from its
  /// bottom-left) plus an offset in reference units.
  Vector2 anchor{0.5f};
  Vector2 offset{0.0f};
};

/// The name on a key cap: "W", "Space", "Shift", "Tab", "↑" ...
std::string KeyCapName(Key key);

/// The caps of the game view's HUD for a set of bindings: the movement keys round the
/// joystick, the action key on the action and keeper shoot buttons, the pass key on the pass
/// button, the swipe keys round the dribble and catch pads, and the mouse-look toggle.
std::vector<KeyCap> HudKeyCaps(const InputBindings& bindings);

/// One name label on screen: its plate, how near its avatar is, and whether it is the user's.
struct NameLabelBox {
  /// The plate in screen pixels (x, y at its bottom-left).
  struct Plate {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  } plate;
  float depth = 0.0f;
  bool localUser = false;
  /// Set by LayOutNameLabels: how opaque to draw it (1, or faded behind a nearer label).
  float alpha = 1.0f;
};

/// Keeps name labels from piling on each other when players bunch up: nearer labels (and the
/// user's, first of all) keep their place; a farther one that would cover one is lifted by up
/// to two plate heights, and faded where no lift clears it.
void LayOutNameLabels(std::vector<NameLabelBox>& labels);

class UiPainter {
 public:
  explicit UiPainter(render::Renderer& renderer);
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  /// Key caps to draw (none by default).
  void SetKeyCaps(std::vector<KeyCap> caps) { keyCaps_ = std::move(caps); }
  /// Whether the key caps are drawn (not while fingers on a touchscreen play).
  void ShowKeyCaps(bool show) { showKeyCaps_ = show; }

  /// Draws every active root canvas, lowest sort order first. Call inside the renderer's frame.
  void PaintCanvases(const World& world);
  /// Draws each active avatar's user name over its "Label" point, as `camera` sees it;
  /// nothing for points behind the camera or nearer than a label is shown.
  void PaintNameLabels(const World& world, const Camera& camera);

  /// Texts and images drawn by the last PaintCanvases (for tests and the benchmark).
  int drawnTexts() const { return drawnTexts_; }
  int drawnImages() const { return drawnImages_; }

 private:
  struct Place;
  void PaintObject(const GameObject& obj, const Place& parent, float canvasScale);
  void PaintImage(const GameObject& obj, const Image& image, const Place& place, float canvasScale);
  void PaintKeyCaps(const GameObject& obj, const Place& place, float canvasScale);
  uint32_t TextureFor(const Image& image);

  render::Renderer& renderer_;
  std::vector<KeyCap> keyCaps_;
  bool showKeyCaps_ = true;
  struct Texture {
    uint32_t id = 0;
    const void* data = nullptr;
    size_t bytes = 0;
    uint64_t sample = 0;
  };
  std::unordered_map<uint64_t, Texture> pixelTextures_;
  std::unordered_map<std::string, uint32_t> spriteTextures_;
  int drawnTexts_ = 0;
  int drawnImages_ = 0;
};

}  // namespace desktop
}  // namespace zf
