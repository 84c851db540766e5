#pragma once
// Hands a HUD control's pointer-down, drag and pointer-up events to handlers, so the view can
// bind a control to the avatar's operations (the action button's press and release, the swipe
// pads' start, drag and end).

#include "engine/engine.h"
#include "engine/ui.h"

namespace zf {

class PointerRelay : public Component, public IPointerHandler {
 public:
  Signal<const PointerEventData&> onPointerDown;
  Signal<const PointerEventData&> onDrag;
  Signal<const PointerEventData&> onPointerUp;

  /// Passes each event on to its handlers.
  void OnPointerDown(const PointerEventData& e) override { onPointerDown.Invoke(e); }
  void OnDrag(const PointerEventData& e) override { onDrag.Invoke(e); }
  void OnPointerUp(const PointerEventData& e) override { onPointerUp.Invoke(e); }
};

}  // namespace zf
