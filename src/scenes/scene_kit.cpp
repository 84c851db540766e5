/*
 * Creates UI and world objects in small layers, each adding components to what the layer below
 * returns. Rect and Stretch place an object, Label and Panel put text or an image on a Rect, and
 * ButtonWithLabel and Bar combine a Panel with a stretched child. On the world side, StaticBox
 * adds a collider to a Point, and Mesh adds a renderer to an object that already exists. The
 * returned references let callers change whatever the parameters do not cover.
 */
#include "scenes/scene_kit.h"

namespace zf::kit {

GameObject& CanvasRoot(World& world, const std::string& name, int sortOrder, GameObject* parent) {
  GameObject& o = world.CreateObject(name, parent);
  auto& c = o.AddComponent<zf::Canvas>();
  c.sortOrder = sortOrder;
  // Anchors from corner to corner with a zero size delta make the canvas rectangle exactly as
  // large as its parent area.
  o.AddComponent<RectTransform>().Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  return o;
}

GameObject& Rect(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position,
                 Vector2 size, Vector2 pivot) {
  GameObject& o = world.CreateObject(name, &parent);
  // Both anchors are the same point, so the size is absolute and does not follow the parent's
  // size.
  o.AddComponent<RectTransform>().Set(anchor, anchor, pivot, position, size);
  return o;
}

GameObject& Stretch(World& world, GameObject& parent, const std::string& name, float inset) {
  GameObject& o = world.CreateObject(name, &parent);
  // With stretched anchors the size is a difference from the parent, and the inset counts on both
  // sides: an inset of 10 gives -20, so a 400 × 300 parent yields 380 × 280.
  o.AddComponent<RectTransform>().Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-2 * inset, -2 * inset});
  return o;
}

Text& Label(World& world, GameObject& parent, const std::string& name, const std::string& text, Vector2 anchor,
            Vector2 position, Vector2 size, float fontSize, Color color, bool bold, TextAlign align) {
  GameObject& o = Rect(world, parent, name, anchor, position, size);
  auto& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = color;
  t.bold = bold;
  t.alignment = align;
  return t;
}

Image& Panel(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
             Color color, float cornerRadius) {
  GameObject& o = Rect(world, parent, name, anchor, position, size);
  auto& img = o.AddComponent<Image>();
  img.color = color;
  img.cornerRadius = cornerRadius;
  return img;
}

Button& ButtonWithLabel(World& world, GameObject& parent, const std::string& name, const std::string& label,
                        Vector2 anchor, Vector2 position, Vector2 size, Color color, float fontSize) {
  // The corner radius follows the height: a button 100 units high gets corners of 25.
  Image& img = Panel(world, parent, name, anchor, position, size, color, size.y * 0.25f);
  GameObject& o = img.gameObject();
  auto& b = o.AddComponent<zf::Button>();
  // Callers find the label by this child name, for example to change its text later.
  GameObject& textObj = Stretch(world, o, "Text");
  auto& t = textObj.AddComponent<Text>();
  t.text = label;
  t.fontSize = fontSize;
  t.bold = true;
  return b;
}

Slider& Bar(World& world, GameObject& parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
            Color fill, Color track) {
  // A radius of half the height gives fully rounded ends, and the fill uses the same value to
  // match the track.
  Image& bg = Panel(world, parent, name, anchor, position, size, track, size.y * 0.5f);
  bg.raycastTarget = false;
  GameObject& o = bg.gameObject();
  auto& s = o.AddComponent<zf::Slider>();
  // The bar is for display only: it cannot be dragged, and neither of its images takes pointer
  // hits.
  s.interactable = false;
  GameObject& f = Stretch(world, o, "Fill");
  auto& fillImg = f.AddComponent<Image>();
  fillImg.color = fill;
  fillImg.cornerRadius = size.y * 0.5f;
  fillImg.raycastTarget = false;
  return s;
}

GameObject& Point(World& world, GameObject* parent, const std::string& name, Vector3 position) {
  GameObject& o = world.CreateObject(name, parent);
  // The position is set after the object has its parent, so it holds in world space wherever the
  // parent stands.
  o.transform().SetPosition(position);
  return o;
}

GameObject& StaticBox(World& world, GameObject* parent, const std::string& name, Vector3 center, Vector3 size,
                      int layer, float bounciness) {
  GameObject& o = Point(world, parent, name, center);
  o.layer = layer;
  auto& box = o.AddComponent<BoxCollider>();
  box.size = size;
  box.bounciness = bounciness;
  return o;
}

MeshRenderer& Mesh(GameObject& obj, const std::string& mesh, Color color, bool unlit) {
  auto& m = obj.AddComponent<MeshRenderer>();
  m.mesh = mesh;
  m.color = color;
  m.unlit = unlit;
  return m;
}

}  // namespace zf::kit
