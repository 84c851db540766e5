#pragma once
// A control that opens a web address in the browser, and the entry point of deep-link events.

#include <string>

#include "engine/engine.h"

namespace zf {

class Button;

class UILink : public Component {
 public:
  /// The address opened on click; set per control.
  std::string url = "https://example.com";
  /// The control on this component's own object, found at start.
  Ref<Button> button;

  /// Opens `url` in the browser; an empty address only logs a warning.
  void OpenURL();
  /// Replaces the address.
  void SetURL(const std::string& newUrl);
  /// Logs a deep-link event and reports it to analytics as "deep_link:" + its lower-case name.
  void HandleEvent(const std::string& eventName);

 protected:
  /// Finds the control on its own object and binds OpenURL to its click; without one it logs a
  /// warning and does nothing.
  void Start() override;
};

}  // namespace zf
