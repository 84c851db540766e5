/*
 * Shows and hides a message box by toggling its object; unwired references are skipped without
 * error.
 */
#include "player/overlay_menu.h"

#include "engine/ui.h"

namespace zf {

void OverlayMenu::ShowMessage(const std::string& text) {
  if (messageEntity) messageEntity->SetActive(true);
  if (messageText) messageText->text = text;
}

void OverlayMenu::HideMessage() {
  if (messageEntity) messageEntity->SetActive(false);
}

}  // namespace zf
