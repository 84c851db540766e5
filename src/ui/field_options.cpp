#include "ui/field_options.h"

#include "rules/settings.h"
#include "ui/field_option.h"

namespace zf {

void FieldOptions::OnEnable() {
  // The store may have changed meanwhile (fullscreen follows F11), so the page shows what it holds.
  if (startDone_ && world().services().settings) Settings::Initialize(world());
  if (startDone_) ShowStoredValue();
}

void FieldOptions::Start() {
  startDone_ = true;
  // The first showing too: F11 may have changed the stored fullscreen before the page was opened.
  if (world().services().settings) Settings::Initialize(world());
  ShowStoredValue();
}

void FieldOptions::ShowStoredValue() {
  if (staticKey != SETTINGS_STORE_KEY) {
    Log::Warning("FieldOptions: the store \"" + staticKey + "\" is not served; nothing is shown");
    return;
  }
  const auto stored = Settings::GetVariable(variableKey);
  if (!stored) Log::Warning("FieldOptions: \"" + variableKey + "\" is not a stored preference");
  DoSetOption(stored.value_or(std::string()));
}

void FieldOptions::SetOption(const std::string& key) {
  if (staticKey == SETTINGS_STORE_KEY) Settings::SetVariable(world(), variableKey, key, 0);
  DoSetOption(key);
}

void FieldOptions::DoSetOption(std::string_view key) {
  for (const auto& field : fields)
    if (field) field->Disable();
  for (const auto& field : fields) {
    if (field && field->value == key) {
      field->Active();
      // Stopping at the first match keeps the group exclusive even if two buttons carry the same
      // value.
      return;
    }
  }
}

}  // namespace zf
