#pragma once
// A group of exclusive option buttons bound to one stored preference (the camera perspective
// on the settings page). Each time the group is shown it marks the stored value; choosing a
// button stores its value at once and marks it.

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zf {

class FieldOption;

/// The only store the settings controls are bound to: the user's preferences.
inline constexpr std::string_view SETTINGS_STORE_KEY = "Settings";

class FieldOptions : public Component {
 public:
  /// The store the group is bound to; only "Settings" is served.
  std::string staticKey{SETTINGS_STORE_KEY};
  /// The option buttons, in the order they are searched.
  std::vector<Ref<FieldOption>> fields;
  /// The preference key, e.g. "CameraPerspective".
  std::string variableKey;

  /// Chooses `key`: stores it under `variableKey` (and flushes the store) when bound to
  /// "Settings", then marks it. Each option button calls this with its own value.
  void SetOption(const std::string& key);
  /// Unmarks every option, then marks the first one whose value equals `key`; with no match
  /// none is marked.
  void DoSetOption(std::string_view key);

 protected:
  /// Marks the stored value each time the page is shown. The first showing waits for Start,
  /// so that the view has wired the group by then.
  void OnEnable() override;
  void Start() override;

 private:
  void ShowStoredValue();
  bool startDone_ = false;
};

}  // namespace zf
