#pragma once
// The settings store of the browser build: the same JSON object as the desktop's settings
// file, kept in the page's localStorage under one key, so it survives reloads. Changes are
// written at the end of the frame that made them (Flush), and on Save.

#include <string>

#include "runtime/core/settings_store.h"

namespace zf {

class BrowserSettingsStore final : public MemorySettingsStore {
 public:
  /// The localStorage key that holds the JSON object.
  static constexpr const char* kStorageKey = "zanfara.settings";

  /// Reads what the page stored before. An unreadable value is logged, kept aside under
  /// "<key>.corrupt", and the store starts empty.
  BrowserSettingsStore();

  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, int value) override;
  void DeleteKey(std::string_view key) override;
  void Save() override;
  /// Writes the store when it changed since the last write (once per frame).
  void Flush();

 private:
  bool dirty_ = false;
};

}  // namespace zf
