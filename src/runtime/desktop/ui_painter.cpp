/*
 * Draws the game's UI and the avatars' name labels through the renderer. PaintCanvases sorts the
 * root canvases and PaintObject walks each tree, handing down a Place that gathers the scale,
 * offset and alpha of the animated clips above an object. PaintImage then chooses between a
 * built-in shape, a texture and a plain panel, while TextureFor caches uploads until the
 * destructor releases them. PaintNameLabels is a separate pass: it projects the labels to the
 * screen, lets LayOutNameLabels move or fade the overlapping ones, and draws them from far to
 * near. Screen coordinates have y pointing up throughout.
 */
#include "runtime/desktop/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <glm/gtc/constants.hpp>

#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/ui.h"
#include "runtime/desktop/input_mapping.h"
#include "runtime/render/meshgen.h"
#include "runtime/render/renderer.h"
#include "vocabulary/sides.h"

namespace zf::desktop {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Cubic ease-out, fast at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875. Input outside 0
// to 1 is clamped, so the result stays in that range too.
float EaseOut(float t) {
  const float u = 1.0f - Clamp01(t);
  return 1.0f - u * u * u;
}

render::TextAlign ToRender(TextAlign a) {
  switch (a) {
    case TextAlign::Left:
      return render::TextAlign::Left;
    case TextAlign::Right:
      return render::TextAlign::Right;
    case TextAlign::Center:
      break;
  }
  return render::TextAlign::Center;
}

// Built-in pictures the HUD can ask for by sprite name; the renderer draws them as flat shapes.
enum class Shape { None, Crosshair, Indicator, Marker, Arrow };

// The match is exact and case-sensitive. None sends PaintImage on to look for a texture, so these
// four names are never looked up as picture files.
Shape ShapeOf(std::string_view sprite) {
  if (sprite == "Crosshair") return Shape::Crosshair;
  if (sprite == "BallIndicator") return Shape::Indicator;
  if (sprite == "BallMarker") return Shape::Marker;
  if (sprite == "Arrow") return Shape::Arrow;
  return Shape::None;
}

// The meshes are built once, on the first call, and the image's colour is supplied at draw time.
// Arrow shares the indicator's mesh and differs only in how PaintImage places and turns it. None
// would get the crosshair, so callers rule it out first.
const render::MeshData& ShapeMesh(Shape s) {
  static const render::MeshData crosshair = render::MakeCrosshair(0.12f, glm::vec4(1.0f));
  static const render::MeshData indicator = render::MakeIndicatorArrow(glm::vec4(1.0f));
  static const render::MeshData marker = render::MakeScreenMarker(glm::vec4(1.0f));
  switch (s) {
    case Shape::Indicator:
    case Shape::Arrow:
      return indicator;
    case Shape::Marker:
      return marker;
    default:
      return crosshair;
  }
}

// The alpha of these three colours is multiplied by the object's own: under a clip at half alpha
// the face is drawn at 0.41.
constexpr glm::vec4 kCapFace{0.06f, 0.08f, 0.12f, 0.82f};
constexpr glm::vec4 kCapEdge{1.0f, 1.0f, 1.0f, 0.75f};
constexpr glm::vec4 kCapText{1.0f, 1.0f, 1.0f, 0.95f};

}  // namespace

// Clamping the time holds a finished clip at its last pose. A state not named here gets the
// ClipLook as constructed.
ClipLook UiClipLook(std::string_view state, float normalizedTime) {
  const float t = Clamp01(normalizedTime);
  ClipLook look;
  if (state == "Uncovered" || state == "Hidden") {
    // An alpha of 0 makes PaintObject skip the object together with its children.
    look.alpha = 0.0f;
  } else if (state == "TransitionIn") {
    look.alpha = t;
  } else if (state == "TransitionOut") {
    look.alpha = 1.0f - t;
  } else if (state == "CountDown") {
    // In large and settle during the first quarter; fade in the last fifth.
    look.scale = t < 0.25f ? 1.7f - 0.7f * EaseOut(t / 0.25f) : 1.0f;
    // At t = 0.125 EaseOut(0.5) is 0.875, so the scale is 1.7 - 0.6125 = 1.0875. At t = 0.9 half
    // of the fade is done and alpha is 0.5.
    look.alpha = t < 0.8f ? 1.0f : 1.0f - (t - 0.8f) / 0.2f;
  } else if (state == "AddingScore") {
    // Pop past full size, settle, drift upward, then fade over the last 40 %.
    if (t < 0.12f)
      look.scale = 0.4f + 0.75f * EaseOut(t / 0.12f);
    else if (t < 0.22f)
      look.scale = 1.15f - 0.15f * ((t - 0.12f) / 0.10f);
    // The scale climbs from 0.4 to 1.15 at t = 0.12, where the second branch takes over at the
    // same value and brings it down to 1 at 0.22. The rise is in canvas units, which PaintObject
    // converts to pixels: 30 at t = 0.5. Alpha is 0.5 at t = 0.8.
    look.rise = 60.0f * t;
    look.alpha = t < 0.6f ? 1.0f : 1.0f - (t - 0.6f) / 0.4f;
  }
  return look;
}

// An empty result means there is nothing to show, and PaintKeyCaps skips such a cap.
std::string KeyCapName(Key key) {
  switch (key) {
    case Key::Up:
      return "\u2191";
    case Key::Down:
      return "\u2193";
    case Key::Left:
      return "\u2190";
    case Key::Right:
      return "\u2192";
    case Key::Space:
      return "Space";
    case Key::LeftShift:
    case Key::RightShift:
      return "Shift";
    case Key::Escape:
      return "Esc";
    case Key::Return:
      return "Enter";
    case Key::Tab:
      return "Tab";
    case Key::Backspace:
      return "Back";
    case Key::Alpha1:
      return "1";
    case Key::Alpha2:
      return "2";
    case Key::Alpha3:
      return "3";
    case Key::Alpha4:
      return "4";
    case Key::F11:
      return "F11";
    case Key::Count:
      return "";
    default:
      break;
  }
  // The letter keys open the enum, in this order.
  static const char* const letters[] = {"W", "A", "S", "D", "Q", "E", "R", "F", "C",
                                        "X", "Z", "G", "T", "I", "J", "K", "L"};
  // The enum's value is the index into the table, so a new letter key has to be inserted at the
  // same place in both. A key past the table without a case of its own yields an empty string.
  const auto i = static_cast<size_t>(key);
  return i < std::size(letters) ? letters[i] : "";
}

// Each entry holds the name of a UI object, the key's label, a caption, an anchor as a fraction of
// the object's rectangle, and an offset in canvas units. PaintKeyCaps matches the names while the
// tree is drawn, so caps for objects that are not painted do not appear.
std::vector<KeyCap> HudKeyCaps(const InputBindings& b) {
  // Only the first key bound to an action is shown; an action with no key gives an empty label.
  const auto first = [](const std::vector<Key>& keys) {
    return keys.empty() ? std::string() : KeyCapName(keys.front());
  };
  std::vector<KeyCap> caps;
  // Movement round the joystick's ring, sprint below it.
  caps.push_back({"JoystickCircle", first(b.moveUp), "", {0.5f, 1.0f}, {0.0f, 34.0f}});
  // Anchor {0, 0.5} is the middle of the left edge, and the offset moves the cap's centre 34 units
  // further left.
  caps.push_back({"JoystickCircle", first(b.moveLeft), "", {0.0f, 0.5f}, {-34.0f, 0.0f}});
  caps.push_back({"JoystickCircle", first(b.moveDown), "", {0.5f, 0.0f}, {0.0f, -34.0f}});
  caps.push_back({"JoystickCircle", first(b.moveRight), "", {1.0f, 0.5f}, {34.0f, 0.0f}});
  caps.push_back({"JoystickCircle", first(b.sprint), "Sprint", {1.0f, 0.0f}, {30.0f, -34.0f}});
  const std::string action = KeyCapName(b.actionKey);
  caps.push_back({"ActionButton", action, "", {0.15f, 0.85f}, {0.0f, 0.0f}});
  // The same key serves both buttons, so the cap shows on whichever of them is painted.
  caps.push_back({"KeeperShootButton", action, "", {0.15f, 0.85f}, {0.0f, 0.0f}});
  caps.push_back({"PassButton", KeyCapName(b.passKey), "", {0.15f, 0.85f}, {0.0f, 0.0f}});
  for (const char* pad : {"DribblePad", "CatchPad"}) {
    caps.push_back({pad, first(b.swipeUp), "", {0.5f, 1.0f}, {0.0f, 8.0f}});
    caps.push_back({pad, first(b.swipeLeft), "", {0.0f, 0.5f}, {-8.0f, 0.0f}});
    caps.push_back({pad, first(b.swipeDown), "", {0.5f, 0.0f}, {0.0f, -8.0f}});
    caps.push_back({pad, first(b.swipeRight), "", {1.0f, 0.5f}, {8.0f, 0.0f}});
  }
  // Both turning keys share one cap: with J and L bound first it reads "J L".
  const std::string turn = first(b.lookLeft) + " " + first(b.lookRight);
  for (const char* controls : {"PlayerControls", "KeeperControls"}) {
    caps.push_back({controls, KeyCapName(b.mouseLookToggle), "Mouse look", {0.0f, 0.0f}, {60.0f, 40.0f}});
    // This cap sits 50 units above the one for mouse look. Caps are 44 units high, which leaves a
    // gap of 6.
    caps.push_back({controls, turn, "Camera", {0.0f, 0.0f}, {60.0f, 90.0f}});
  }
  return caps;
}

// Where an object draws: screen point p goes to p * scale + offset (the UI clips' scaling
// about their objects' centres, composed down the hierarchy), with an alpha factor.
struct UiPainter::Place {
  float scale = 1.0f;
  glm::vec2 offset{0.0f};
  float alpha = 1.0f;
  // The default Place leaves points unchanged, which is what PaintCanvases starts each root with.
  glm::vec2 Map(glm::vec2 p) const { return p * scale + offset; }
  render::Rect MapRect(const ScreenRect& r) const {
    const glm::vec2 a = Map(r.min), b = Map(r.max);
    return {a.x, a.y, b.x - a.x, b.y - a.y};
  }
};

UiPainter::UiPainter(render::Renderer& renderer) : renderer_(renderer) {}

UiPainter::~UiPainter() {
  for (auto& [key, t] : pixelTextures_) renderer_.ReleaseTexture(render::TextureId{t.id});
  // An id of 0 records a sprite name that gave no texture, so there is nothing to release.
  for (auto& [path, id] : spriteTextures_)
    if (id != 0) renderer_.ReleaseTexture(render::TextureId{id});
}

void UiPainter::PaintCanvases(const World& world) {
  drawnTexts_ = 0;
  drawnImages_ = 0;
  std::vector<const Canvas*> roots;
  for (const Canvas* c : world.FindObjectsOfType<Canvas>()) {
    if (!c->enabled()) continue;
    const GameObject* parent = c->gameObject().parent();
    // Nested canvases are drawn in place with their parent's tree.
    if (parent && parent->GetComponentInParent<Canvas>()) continue;
    roots.push_back(c);
  }
  // The sort is stable, so canvases with equal sortOrder keep the order in which they were found.
  // Higher orders are drawn later and end up on top.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
  // The root's scale factor is used for its whole tree, including canvases nested in it.
  for (const Canvas* c : roots) PaintObject(c->gameObject(), Place{}, c->scaleFactor());
}

// The order of drawing is the order of covering: image, text or input field, then the children,
// then the key caps. An inactive object hides its whole subtree, while one without a RectTransform
// draws nothing itself but still passes its Place on to its children.
void UiPainter::PaintObject(const GameObject& obj, const Place& parent, float canvasScale) {
  if (!obj.activeInHierarchy()) return;
  Place place = parent;
  const auto* rect = obj.GetComponent<RectTransform>();
  const ScreenRect screen = rect ? rect->GetScreenRect() : ScreenRect{};
  if (const auto* anim = obj.GetComponent<Animator>(); anim && anim->isActiveAndEnabled() && rect) {
    const ClipLook look = UiClipLook(anim->currentState(), anim->normalizedTime());
    if (look.alpha <= 0.0f) return;
    place.alpha *= look.alpha;
    // Scale about the object's own centre (where the parent draws it), then rise.
    const glm::vec2 c = parent.Map(screen.center());
    // The offset is chosen so that the centre c maps to itself. Under an unchanged parent, with
    // c.x = 100 and a clip scale of 1.5, offset.x is 100 - 150 = -50: the point 100 stays at 100
    // and the point 120 moves to 130.
    place.scale = parent.scale * look.scale;
    place.offset = parent.offset * look.scale + c * (1.0f - look.scale) + glm::vec2(0.0f, look.rise * canvasScale);
  }

  if (rect) {
    if (const auto* image = obj.GetComponent<Image>(); image && image->enabled())
      PaintImage(obj, *image, place, canvasScale);
    if (const auto* text = obj.GetComponent<Text>(); text && text->enabled() && !text->text.empty()) {
      glm::vec4 colour = text->color;
      colour.a *= place.alpha;
      if (colour.a > 0.0f) {
        const render::Rect box = place.MapRect(screen);
        const render::FontWeight weight = text->bold ? render::FontWeight::Bold : render::FontWeight::Regular;
        // Font sizes are in canvas units. A text at 24 pixels that measures 300 wide in a box of
        // 200 is drawn at 16. A box without width leaves the size alone instead of shrinking it to
        // 0.
        float px = text->fontSize * canvasScale * place.scale;
        // A text never runs out of its box (a long name on the profile card): it is drawn smaller.
        if (const float wide = renderer_.MeasureText(text->text, px, weight).width;
            wide > box.width && box.width > 0.0f)
          px *= box.width / wide;
        renderer_.DrawTextInRect(text->text, box, px, colour, ToRender(text->alignment), weight);
        ++drawnTexts_;
      }
    }
    // The field draws its own text only when the object has no Text component; otherwise the two
    // would be drawn over each other.
    if (const auto* field = obj.GetComponent<InputField>(); field && field->enabled() && !obj.GetComponent<Text>()) {
      const bool empty = field->text.empty();
      // The bar after the text stands for the caret. An empty field shows its placeholder without
      // one, even when focused.
      const std::string shown = empty ? field->placeholder : field->text + (field->isFocused ? "|" : "");
      glm::vec4 colour = empty ? glm::vec4(1.0f, 1.0f, 1.0f, 0.45f) : glm::vec4(1.0f);
      colour.a *= place.alpha;
      render::Rect r = place.MapRect(screen);
      const float pad = 16.0f * canvasScale;
      r.x += pad;
      r.width -= 2.0f * pad;
      renderer_.DrawTextInRect(shown, r, r.height * 0.5f, colour, render::TextAlign::Left);
      ++drawnTexts_;
    }
  }

  // Only the children are clipped. The object's own image and text are already drawn, and its key
  // caps come after the matching PopClip.
  const bool clips = rect && obj.GetComponent<ScrollRect>() != nullptr;
  if (clips) renderer_.PushClip(place.MapRect(screen));
  for (const GameObject* child : obj.children()) PaintObject(*child, place, canvasScale);
  if (clips) renderer_.PopClip();
  if (showKeyCaps_ && !keyCaps_.empty() && rect) PaintKeyCaps(obj, place, canvasScale);
}

void UiPainter::PaintImage(const GameObject& obj, const Image& image, const Place& place, float canvasScale) {
  glm::vec4 colour = image.color;
  colour.a *= place.alpha;
  if (colour.a <= 0.0f) return;
  // Relies on the object having a RectTransform, which PaintObject checks before calling.
  ScreenRect r = obj.GetComponent<RectTransform>()->GetScreenRect();
  // A slider's bar: its "Fill" child spans the part of the track up to the value.
  float fill = Clamp01(image.fillAmount);
  // The slider's value multiplies the image's own fill: with a full image, a value of 0.25 and a
  // track 400 wide, the bar is 100 wide.
  if (const GameObject* parent = obj.parent(); parent && obj.name == "Fill")
    if (const auto* slider = parent->GetComponent<Slider>()) fill *= Clamp01(slider->normalizedValue());
  if (fill <= 0.0f) return;
  if (fill < 1.0f) {
    // The left or bottom edge stays put and the opposite one moves in. This happens before the
    // mapping, so a clip's scaling applies to the trimmed bar.
    if (image.horizontalFill)
      r.max.x = r.min.x + r.size().x * fill;
    else
      r.max.y = r.min.y + r.size().y * fill;
  }
  const render::Rect box = place.MapRect(r);
  if (box.width <= 0.0f || box.height <= 0.0f) return;
  ++drawnImages_;
  const glm::vec2 centre{box.x + box.width * 0.5f, box.y + box.height * 0.5f};

  if (const Shape shape = ShapeOf(image.sprite); shape != Shape::None) {
    // Shapes are sized by the shorter side, so a box that is not square does not stretch them.
    const float size = std::min(box.width, box.height);
    if (shape == Shape::Crosshair) {
      renderer_.DrawShape(ShapeMesh(shape), centre, size * 0.5f, 0.0f, colour);
    } else if (shape == Shape::Indicator) {
      // Points from the middle of the screen toward the ball's edge position.
      const glm::vec2 mid = renderer_.ViewportSize();
      const glm::vec2 d = centre - mid * 0.5f;
      renderer_.DrawShape(ShapeMesh(shape), centre, size, std::atan2(d.y, d.x), colour);
    } else if (shape == Shape::Arrow) {
      // At the top edge pointing outward when the object is not turned; the object's rotation
      // about the screen normal carries it round its centre (a pointer round a joystick ring).
      const Quaternion q = obj.transform().localRotation;
      // For a turn about z alone, z and w are the sine and cosine of half the angle, so this
      // recovers the whole angle. A quarter turn gives out = (-1, 0), which carries the arrow from
      // the top to the left.
      const float angle = 2.0f * std::atan2(q.z, q.w);
      const float arrow = size * 0.22f;
      const glm::vec2 out(-std::sin(angle), std::cos(angle));
      // With a size of 100 the arrow is 22, and its centre lies 50 - 11 = 39 from the middle. The
      // extra quarter turn makes the mesh, which points to the right at angle 0, point up when the
      // object is not turned.
      renderer_.DrawShape(ShapeMesh(shape), centre + out * (size * 0.5f - arrow * 0.5f), arrow,
                          glm::half_pi<float>() + angle, colour);
    } else {
      // The marker is placed at the middle of the box's bottom edge, not at its centre.
      renderer_.DrawShape(ShapeMesh(shape), {centre.x, box.y}, size, 0.0f, colour);
    }
    return;
  }
  // A picture takes precedence over the circle and the rounded panel, and 0 means there is none.
  if (const uint32_t tex = TextureFor(image); tex != 0) {
    renderer_.DrawImage(render::TextureId{tex}, box, colour);
    return;
  }
  if (image.circle) {
    renderer_.DrawCircle(centre, std::min(box.width, box.height) * 0.5f, colour);
    return;
  }
  // The radius is capped at half the shorter side, beyond which the corners would run into each
  // other: 40 on a box 60 high becomes 30.
  const float radius = std::min(image.cornerRadius * canvasScale * place.scale, std::min(box.width, box.height) * 0.5f);
  renderer_.DrawRect(box, colour, std::max(0.0f, radius));
  // The control that keyboard or gamepad navigation has chosen wears a bright ring.
  if (const auto* button = obj.GetComponent<Button>(); button && button->hasFocus) {
    const float ring = std::max(2.0f, 4.0f * canvasScale * place.scale);
    const render::Rect around{box.x - ring, box.y - ring, box.width + 2.0f * ring, box.height + 2.0f * ring};
    // The outline's box grows by the ring's width on each side, and its radius by the same amount,
    // so its curve stays parallel to the panel's corners.
    renderer_.DrawRectOutline(around, glm::vec4(1.0f, 0.85f, 0.25f, place.alpha), ring, std::max(0.0f, radius) + ring);
  }
}

uint32_t UiPainter::TextureFor(const Image& image) {
  // Four bytes per pixel are required: 64 by 32 needs at least 8192. A shorter buffer is not read,
  // and the sprite name is tried instead.
  if (!image.pixels.empty() && image.pixelWidth > 0 && image.pixelHeight > 0 &&
      image.pixels.size() >= static_cast<size_t>(image.pixelWidth) * image.pixelHeight * 4) {
    const Handle h = image.handle();
    // The index fills the upper 32 bits and the generation the lower ones, so the same index under
    // another generation gets its own entry.
    const uint64_t key = (static_cast<uint64_t>(h.index) << 32) | h.generation;
    const size_t bytes = image.pixels.size();
    uint64_t sample = 1469598103934665603ull;
    // Hashes about 64 evenly spaced bytes rather than the whole picture on every draw: 8192 bytes
    // give a step of 128. The minimum step of 1 keeps the loop moving for buffers under 64 bytes.
    for (size_t i = 0; i < bytes; i += std::max<size_t>(1, bytes / 64))
      sample = (sample ^ image.pixels[i]) * 1099511628211ull;
    Texture& t = pixelTextures_[key];
    // The texture is reused while the buffer's address, its length and the sample all match.
    // Otherwise the old one is released before the new upload takes its place.
    if (t.id == 0 || t.data != image.pixels.data() || t.bytes != bytes || t.sample != sample) {
      if (t.id != 0) renderer_.ReleaseTexture(render::TextureId{t.id});
      render::Image picture;
      picture.width = image.pixelWidth;
      picture.height = image.pixelHeight;
      picture.rgba.assign(image.pixels.begin(),
                          image.pixels.begin() + static_cast<long>(image.pixelWidth) * image.pixelHeight * 4);
      t = {renderer_.UploadTexture(picture).value, image.pixels.data(), bytes, sample};
    }
    return t.id;
  }
  if (image.sprite.empty()) return 0;
  auto found = spriteTextures_.find(image.sprite);
  if (found != spriteTextures_.end()) return found->second;
  // A picture by resource path: a file beside the game, tried once (missing ones draw as a plain panel).
  uint32_t id = 0;
  // The bare name comes first, so a sprite that already has its extension is found as it is. The
  // first file that exists ends the search.
  for (const char* ext : {"", ".png", ".jpg"}) {
    const std::string path = image.sprite + ext;
    std::error_code ec;
    // With the error code argument a failed lookup counts as no file instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) {
      id = renderer_.LoadTexture(path).value;
      break;
    }
  }
  // A result of 0 is stored as well, which spares the disk a search on each later frame.
  spriteTextures_.emplace(image.sprite, id);
  return id;
}

void UiPainter::PaintKeyCaps(const GameObject& obj, const Place& place, float canvasScale) {
  const auto* rect = obj.GetComponent<RectTransform>();
  for (const KeyCap& cap : keyCaps_) {
    if (cap.objectName != obj.name || cap.key.empty()) continue;
    const ScreenRect r = rect->GetScreenRect();
    // For a rectangle at (100, 100) of size 200 by 80, anchor {0.5, 1}, offset {0, 34} and a
    // canvas scale of 1, the centre is (200, 214) before the mapping. The position follows a
    // clip's scaling, but the cap's size below depends on the canvas scale only.
    const glm::vec2 at = place.Map(r.min + r.size() * cap.anchor + cap.offset * canvasScale);
    const float px = 26.0f * canvasScale;
    const render::TextMetrics m = renderer_.MeasureText(cap.key, px, render::FontWeight::Bold);
    const float h = 44.0f * canvasScale;
    // A short label gets a square cap; a longer one widens it, with 11 units of space at each end.
    const float w = std::max(h, m.width + 22.0f * canvasScale);
    const render::Rect box{at.x - w * 0.5f, at.y - h * 0.5f, w, h};
    const float a = place.alpha;
    renderer_.DrawRect(box, kCapFace * glm::vec4(1, 1, 1, a), 8.0f * canvasScale);
    renderer_.DrawRectOutline(box, kCapEdge * glm::vec4(1, 1, 1, a), std::max(1.0f, 2.0f * canvasScale),
                              8.0f * canvasScale);
    renderer_.DrawTextInRect(cap.key, box, px, kCapText * glm::vec4(1, 1, 1, a), render::TextAlign::Center,
                             render::FontWeight::Bold);
    if (!cap.caption.empty()) {
      const render::Rect label{box.x + w + 10.0f * canvasScale, box.y, 400.0f * canvasScale, h};
      renderer_.DrawTextInRect(cap.caption, label, px * 0.9f, kCapText * glm::vec4(1, 1, 1, a),
                               render::TextAlign::Left);
    }
  }
}

// Works through an index order and leaves the vector's own order alone, because PaintNameLabels
// pairs boxes and labels by index. Plates are expected at y of 0 or more, since a negative top
// stands for no overlap.
void LayOutNameLabels(std::vector<NameLabelBox>& labels) {
  constexpr int kMostLifts = 2;
  constexpr float kFadedAlpha = 0.3f;
  constexpr float kLabelGap = 1.0f;
  using Plate = NameLabelBox::Plate;
  // The comparisons are strict, so plates that only touch do not overlap.
  auto overlaps = [](const Plate& a, const Plate& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  std::vector<size_t> order(labels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The user's label first, then nearest first: they keep their places.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (labels[a].localUser != labels[b].localUser) return labels[a].localUser;
    return labels[a].depth < labels[b].depth;
  });
  std::vector<Plate> placed;
  placed.reserve(labels.size());
  for (size_t i : order) {
    NameLabelBox& l = labels[i];
    l.alpha = 1.0f;
    const Plate start = l.plate;
    bool clear = false;
    // Each lift puts the plate just above the highest plate it covers.
    for (int lift = 0; lift <= kMostLifts; ++lift) {
      float top = -1.0f;
      for (const Plate& p : placed)
        if (overlaps(l.plate, p)) top = std::max(top, p.y + p.height);
      if (top < 0.0f) {
        clear = true;
        break;
      }
      // A plate at y = 110 that covers one at y = 100 with height 20 moves to 121. After the
      // second lift the last pass only tests, so a plate still covering another there counts as
      // not clear.
      if (lift < kMostLifts) l.plate.y = top + kLabelGap;
    }
    if (!clear) {
      l.plate = start;
      l.alpha = kFadedAlpha;
      continue;  // faded labels do not push others away
    }
    placed.push_back(l.plate);
  }
}

void UiPainter::PaintNameLabels(const World& world, const Camera& camera) {
  const float screenW = static_cast<float>(camera.pixelWidth());
  const float screenH = static_cast<float>(camera.pixelHeight());
  // Label sizes are set for a screen 720 pixels high; at 1080 the unit is 1.5.
  const float unit = screenH / 720.0f;
  const Vector3 eye = camera.transform().position();
  struct Label {
    const AvatarRenderer* player;
    Vector3 screen;
  };
  std::vector<Label> labels;
  for (const AvatarRenderer* player : world.FindObjectsOfType<AvatarRenderer>()) {
    if (player->displayName.empty()) continue;
    const GameObject* label = player->gameObject().FindChild("Label");
    if (!label || !label->activeInHierarchy()) continue;
    const Vector3 at = label->transform().position();
    // Too near, the label would fill the view (the same rule as a label in the world).
    if (glm::length(at - eye) < 4.0f) continue;
    const Vector3 s = camera.WorldToScreenPoint(at);
    // The side margin of 200 pixels keeps plates whose centre is just off the screen but whose
    // edge may still show. The lower limit on y also gives LayOutNameLabels the non-negative
    // positions it needs.
    if (s.z <= camera.nearClipPlane || s.x < -200.0f || s.x > screenW + 200.0f || s.y < 0.0f || s.y > screenH) continue;
    labels.push_back({player, s});
  }
  std::vector<NameLabelBox> boxes;
  boxes.reserve(labels.size());
  for (const Label& l : labels) {
    const Vector3& s = l.screen;
    // Smaller for far avatars, within readable bounds.
    const float px = std::clamp(150.0f / s.z, 11.0f, 20.0f) * unit;
    const render::TextMetrics m = renderer_.MeasureText(l.player->displayName, px, render::FontWeight::Bold);
    const float w = m.width + px * 0.9f, h = px * 1.45f;
    // The plate is centred on the point and stands on it. Boxes are added in the order of labels,
    // so one index serves both from here on.
    boxes.push_back({{s.x - w * 0.5f, s.y, w, h}, s.z, l.player->localUser});
  }
  LayOutNameLabels(boxes);
  // Far ones first, so a nearer label covers a farther one.
  std::vector<size_t> order(labels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].depth > boxes[b].depth; });
  for (size_t i : order) {
    const Label& l = labels[i];
    const NameLabelBox& box = boxes[i];
    // Recovers the font size from the plate's height, so the divisor must equal the factor used
    // when the plate was made.
    const float px = box.plate.height / 1.45f;
    // Any side name other than the red one gets the blue plate.
    glm::vec4 side = l.player->side == vocab::kRedSideName ? glm::vec4(0.55f, 0.06f, 0.06f, 0.70f)
                                                           : glm::vec4(0.06f, 0.16f, 0.55f, 0.70f);
    side.a *= box.alpha;
    const render::Rect plate{box.plate.x, box.plate.y, box.plate.width, box.plate.height};
    renderer_.DrawRect(plate, side, plate.height * 0.35f);
    glm::vec4 ink = l.player->localUser ? glm::vec4(1.0f, 0.85f, 0.25f, 1.0f) : glm::vec4(1.0f);
    ink.a *= box.alpha;
    renderer_.DrawTextInRect(l.player->displayName, plate, px, ink, render::TextAlign::Center,
                             render::FontWeight::Bold);
  }
}

}  // namespace zf::desktop
