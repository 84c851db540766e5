#pragma once
// The first match's hints: a short layer over the match that says how to run, shoot and pass
// with the device in use, and goes away by itself. It shows while the setting "MatchHints" is
// on, which it then turns off: once, unless the settings bring it back.

#include "engine/engine.h"

namespace zf {

class Text;

class MatchHints : public Component {
 public:
  /// How long the hints stay, in seconds of real time (the countdown and a slow goal do not
  /// stretch it).
  static constexpr double SHOWN_SECONDS = 12.0;
  /// The layer shown, and its text.
  ObjectRef layer;
  Ref<Text> hintText;

 protected:
  /// Enabled with the game view (each match): shows the layer while the setting is on.
  void OnEnable() override;
  void Update() override;

 private:
  double shownAt_ = 0.0;
};

}  // namespace zf
