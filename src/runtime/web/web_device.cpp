#include "runtime/web/web_device.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/log.h"

namespace zf {
namespace {

EM_JS(char*, zf_navigator_field, (int which), {
  const nav = typeof navigator == "undefined" ? {} : navigator;
  const value = String((which == 0 ? nav.userAgent : nav.language) || "");
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});

// A new tab: let through by pop-up blockers inside a gesture's handler, where the page runs the
// turn of a tap (zf_page_gesture_turn). The page keeps a list of what it opened and whether it
// in which gesture, 0 for none (zanfaraPage.openedTabs).
EM_JS(void, zf_open_tab, (const char* url), {
  if (typeof window == "undefined") return;
  const href = UTF8ToString(url);
  window.open(href, "_blank", "noopener");
  const page = window.zanfaraPage;
  if (page) (page.openedTabs = page.openedTabs || []).push({url : href, gesture : page.inGesture || 0});
});

// The page's share (web/site/boot.js): the share sheet, else the clipboard; 0 without the page.
EM_JS(int, zf_page_share, (const char* text), {
  if (typeof window == "undefined" || !window.zanfaraPage || typeof window.zanfaraPage.share != "function") return 0;
  window.zanfaraPage.share(UTF8ToString(text));
  return 1;
});

std::string NavigatorField(int which) {
  char* raw = zf_navigator_field(which);
  std::string value(raw != nullptr ? raw : "");
  std::free(raw);
  return value;
}

}  // namespace

WebDeviceInfo::WebDeviceInfo(ISettingsStore& store, std::string appVersion)
    : DesktopDeviceInfo(store, std::move(appVersion)) {
  shareSink = [](const std::string& text) { return zf_page_share(text.c_str()) != 0; };
}

std::string WebDeviceInfo::deviceModel() const {
  const std::string agent = NavigatorField(0);
  return agent.empty() ? "Browser" : agent;
}

std::string WebDeviceInfo::storePlatform() const {
  const std::string agent = NavigatorField(0);
  if (agent.find("Android") != std::string::npos) return "Android";
  for (const char* apple : {"iPhone", "iPad", "iPod"})
    if (agent.find(apple) != std::string::npos) return "IPhonePlayer";
  return "Unknown";
}

std::string WebDeviceInfo::systemLanguage() const {
  // "de-DE" reads as the POSIX "de_DE".
  std::string tag = NavigatorField(1);
  for (char& c : tag)
    if (c == '-') c = '_';
  return LanguageNameFromLocale(tag);
}

void WebDeviceInfo::OpenURL(const std::string& url) {
  DesktopDeviceInfo::OpenURL(url);  // records it (launchBrowser stays false in the page)
  if (!(url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:"))) {
    Log::Warning("Refusing to open a URL that is not a web or mail address: " + url);
    return;
  }
  zf_open_tab(url.c_str());
}

}  // namespace zf
