/*
 * Switches one option button between its chosen and unchosen look. The check mark and the tinted
 * image are each optional.
 */
#include "ui/field_option.h"

#include "engine/ui.h"

namespace zf {

void FieldOption::Active() {
  if (toggleCheckIcon) toggleCheckIcon->SetActive(true);
  if (toggleColor) toggleColor->color = activeColor;
}

void FieldOption::Disable() {
  if (toggleCheckIcon) toggleCheckIcon->SetActive(false);
  if (toggleColor) toggleColor->color = inactiveColor;
}

}  // namespace zf
