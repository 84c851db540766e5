#pragma once
// Stored settings kept in memory, or in a JSON file under the user's data directory.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "platform/settings.h"

namespace zf {

/// A store that lives only in memory (tests, and the fallback when no file can be used).
class MemorySettingsStore : public ISettingsStore {
 public:
  bool HasKey(std::string_view key) const override;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
  int GetInt(std::string_view key, int fallback = 0) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, int value) override;
  void DeleteKey(std::string_view key) override;
  void Save() override {}
  /// How many times Save() wrote (file store) or was asked (memory store: always 0).
  int saveCount() const { return saveCount_; }

 protected:
  /// Takes the values of a stored JSON text (an object of strings and 32-bit integers; other
  /// values are logged and skipped). Returns "" when read, else why not ("not JSON", "not an
  /// object"), and then takes nothing.
  std::string ReadValues(const std::string& text);
  /// The values as the JSON object ReadValues takes.
  nlohmann::json ValuesAsJson() const;

  using Value = std::variant<std::string, int>;
  std::map<std::string, Value, std::less<>> values_;
  int saveCount_ = 0;
};

/// A store in one JSON file. Save() writes a temporary file beside it and renames it over
/// the old one, so a crash never leaves a half-written store. A missing file starts empty; an
/// unreadable or corrupt one is logged, kept aside as "<file>.corrupt", and replaced by an
/// empty store.
class FileSettingsStore : public MemorySettingsStore {
 public:
  explicit FileSettingsStore(std::filesystem::path file);
  void Save() override;
  const std::filesystem::path& path() const { return file_; }

  /// The user's data directory for the game: $XDG_DATA_HOME/zanfara, else
  /// ~/.local/share/zanfara, else a folder in the temporary directory.
  static std::filesystem::path DefaultDirectory();

 private:
  void Load();
  std::filesystem::path file_;
};

}  // namespace zf
