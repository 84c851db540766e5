#pragma once
// The menu view's message box: connection errors, invite codes and server messages.

#include <string>

#include "engine/engine.h"

namespace zf {

class Text;

class OverlayMenu : public Component {
 public:
  ObjectRef messageEntity;
  Ref<Text> messageText;

  /// Shows the message box with `text`.
  void ShowMessage(const std::string& text);
  /// Hides the message box (its close control calls it).
  void HideMessage();
};

}  // namespace zf
