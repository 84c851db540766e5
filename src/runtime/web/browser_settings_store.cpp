/*
 * Keeps the settings in memory through the base class and mirrors them to the page's localStorage
 * as one JSON text. The constructor loads that text once. The setters and DeleteKey change the
 * memory copy and raise dirty_; Flush calls Save only while dirty_ is set, and Save clears it once
 * the browser has taken the text.
 */
#include "runtime/web/browser_settings_store.h"

#include <emscripten.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace zf {
namespace {

// localStorage may be missing (node, a locked-down browser): reads give nothing, writes fail.
EM_JS(char*, zf_storage_get, (const char* key), {
  try {
    if (typeof localStorage == "undefined") return 0;
    const value = localStorage.getItem(UTF8ToString(key));
    if (value == null) return 0;
    // Sized in UTF-8 bytes plus the terminator, because one JavaScript character can take several:
    // "é" has length 1 but needs 2 + 1 = 3 bytes.
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, zf_storage_set, (const char* key, const char* value), {
  try {
    if (typeof localStorage == "undefined") return 0;
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});

}  // namespace

BrowserSettingsStore::BrowserSettingsStore() {
  char* raw = zf_storage_get(kStorageKey);
  if (raw == nullptr) return;
  const std::string text(raw);
  // The text was allocated with _malloc in zf_storage_get, so it is released with free once
  // copied.
  std::free(raw);
  if (const std::string why = ReadValues(text); !why.empty()) {
    Log::Warning("Stored settings in the browser are unreadable (" + why +
                 "); starting from defaults and keeping them as " + kStorageKey + ".corrupt");
    zf_storage_set((std::string(kStorageKey) + ".corrupt").c_str(), text.c_str());
  }
}

void BrowserSettingsStore::SetString(std::string_view key, std::string_view value) {
  MemorySettingsStore::SetString(key, value);
  dirty_ = true;
}

void BrowserSettingsStore::SetInt(std::string_view key, int value) {
  MemorySettingsStore::SetInt(key, value);
  dirty_ = true;
}

void BrowserSettingsStore::DeleteKey(std::string_view key) {
  MemorySettingsStore::DeleteKey(key);
  dirty_ = true;
}

void BrowserSettingsStore::Save() {
  const nlohmann::json j = ValuesAsJson();
  // A name typed by a person may hold bytes that are not UTF-8: replaced, never thrown on.
  const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (zf_storage_set(kStorageKey, text.c_str()) == 0) {
    Log::Error("Could not store the settings in the browser (localStorage refused them)");
    return;
  }
  // Reached only after a successful write: a refused one leaves dirty_ set, so the next Flush
  // tries again.
  dirty_ = false;
  ++saveCount_;
}

void BrowserSettingsStore::Flush() {
  if (dirty_) Save();
}

}  // namespace zf
