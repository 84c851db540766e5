#pragma once
// Stored settings: a persistent key-value store of strings and integers with an explicit
// flush. A value read before it was ever written gives the caller's default.

#include <string>
#include <string_view>

namespace zf {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
  virtual int GetInt(std::string_view key, int fallback = 0) const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  /// Writes the store to its medium. Until then changes live only in memory.
  virtual void Save() = 0;
};

}  // namespace zf
