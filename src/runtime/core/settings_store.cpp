/*
 * Keeps settings in a sorted map of strings and ints and, for the file store, mirrors that map to
 * one JSON object. Getters, setters and DeleteKey touch memory only; the file is read once, at
 * construction, and written only by Save. ReadValues and ValuesAsJson are the two directions of
 * the conversion.
 */
#include "runtime/core/settings_store.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace zf {

bool MemorySettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// A stored int comes back as decimal text, so 7 reads as "7". GetInt doesn't convert the other
// way: for a stored string it returns the fallback.
std::string MemorySettingsStore::GetString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::to_string(std::get<int>(it->second));
}

int MemorySettingsStore::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

void MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
}
void MemorySettingsStore::SetInt(std::string_view key, int value) { values_[std::string(key)] = value; }
void MemorySettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

FileSettingsStore::FileSettingsStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

std::string MemorySettingsStore::ReadValues(const std::string& text) {
  // The false makes a parse error yield a discarded value instead of an exception; an empty file
  // takes this path too.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return "not JSON";
  if (!j.is_object()) return "not an object";
  for (auto& [key, value] : j.items()) {
    // A bad entry costs only itself: 2147483648, one past INT32_MAX, and 3.0, a float, are skipped
    // and the loop goes on.
    if (value.is_string())
      values_[key] = value.get<std::string>();
    else if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX)
      values_[key] = value.get<int>();
    else
      Log::Warning("Stored setting " + key + " has an unusable value and is ignored");
  }
  return {};
}

nlohmann::json MemorySettingsStore::ValuesAsJson() const {
  // Starting from an object makes an empty store write {}; a default json is null, which
  // ReadValues refuses.
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    if (const auto* s = std::get_if<std::string>(&value))
      j[key] = *s;
    else
      j[key] = std::get<int>(value);
  }
  return j;
}

std::filesystem::path FileSettingsStore::DefaultDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "zanfara";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "zanfara";
  return std::filesystem::temp_directory_path() / "zanfara";
}

void FileSettingsStore::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  auto corrupt = [&](const std::string& why) {
    Log::Warning("Stored settings in " + file_.string() + " are unreadable (" + why +
                 "); starting from defaults and keeping the old file as " + file_.string() + ".corrupt");
    std::error_code copyEc;
    std::filesystem::copy_file(file_, file_.string() + ".corrupt", std::filesystem::copy_options::overwrite_existing,
                               copyEc);
    values_.clear();
  };
  // A file that exists but can't be opened has its fail bit set without end-of-file, and is
  // handled like a corrupt one.
  if (!in.good() && !in.eof()) {
    corrupt("read error");
    return;
  }
  if (const std::string why = ReadValues(text); !why.empty()) corrupt(why);
}

void FileSettingsStore::Save() {
  const nlohmann::json j = ValuesAsJson();
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Beside the target, so both are normally on one filesystem, which rename needs.
  const std::filesystem::path tmp = file_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    // A name typed by a person may hold bytes that are not UTF-8: replaced, never thrown on.
    out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // Pushes buffered bytes out so that a full disk shows in the check below; returning there
    // leaves the old file untouched.
    out.flush();
    if (!out) {
      Log::Error("Could not write stored settings to " + tmp.string());
      return;
    }
  }
  // The inner block has closed the stream by now, so the file is complete before it takes the old
  // one's place.
  std::filesystem::rename(tmp, file_, ec);
  if (ec) {
    Log::Error("Could not replace stored settings " + file_.string() + ": " + ec.message());
    return;
  }
  ++saveCount_;
}

}  // namespace zf
