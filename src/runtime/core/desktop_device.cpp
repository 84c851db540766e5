/*
 * Tells the game about the machine it runs on and passes links and shared texts out to the
 * desktop. The identifier is settled once, in the constructor; model and language are worked out
 * afresh on each call through fallbacks. OpenURL and Share record what they were asked before
 * acting on it.
 */
#include "runtime/core/desktop_device.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/log.h"

namespace zf {

namespace {
std::string NewDeviceId() {
  // 128 random bits as 32 hex digits, from the system's entropy source.
  std::random_device rd;
  // Each 32-bit draw is written lowest digit first, so 0x1234ABCD gives "dcba4321".
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = rd();
    for (int k = 0; k < 8; ++k) {
      id += hex[v & 0xF];
      v >>= 4;
    }
  }
  return id;
}

bool IsSafeUrl(const std::string& url) {
  if (!(url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:"))) return false;
  // Unsigned, because as a signed char a UTF-8 byte such as 0xC3 would be negative and count as
  // below 0x20.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

std::string GameVersion() { return ZF_GAME_VERSION; }

DesktopDeviceInfo::DesktopDeviceInfo(ISettingsStore& store, std::string appVersion) : version_(std::move(appVersion)) {
  id_ = store.GetString(kDeviceIdKey);
  // An identifier shorter than 8 characters, a missing one included, is replaced. Saving at once
  // lets a file-backed store return the same one at the next start.
  if (id_.size() < 8) {
    id_ = NewDeviceId();
    store.SetString(kDeviceIdKey, id_);
    store.Save();
  }
}

std::string DesktopDeviceInfo::deviceModel() const {
  std::ifstream dmi("/sys/devices/virtual/dmi/id/product_name");
  std::string name;
  if (dmi && std::getline(dmi, name) && !name.empty()) return name;
  utsname u{};
  if (uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
  return "Desktop";
}

std::string DesktopDeviceInfo::platform() const {
#if defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "Mac";
#else
  // The backend knows Android, iOS, Windows and Mac; a Linux desktop reports "Unknown".
  return "Unknown";
#endif
}

std::string LanguageNameFromLocale(const std::string& locale) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"en", "English"},    {"de", "German"},   {"fr", "French"},     {"es", "Spanish"},   {"it", "Italian"},
      {"pt", "Portuguese"}, {"nl", "Dutch"},    {"sv", "Swedish"},    {"pl", "Polish"},    {"tr", "Turkish"},
      {"ru", "Russian"},    {"ja", "Japanese"}, {"ko", "Korean"},     {"zh", "Chinese"},   {"ar", "Arabic"},
      {"hi", "Hindi"},      {"fi", "Finnish"},  {"da", "Danish"},     {"no", "Norwegian"}, {"nb", "Norwegian"},
      {"cs", "Czech"},      {"el", "Greek"},    {"hu", "Hungarian"},  {"ro", "Romanian"},  {"uk", "Ukrainian"},
      {"id", "Indonesian"}, {"th", "Thai"},     {"vi", "Vietnamese"}, {"he", "Hebrew"}};
  // Without a separator the whole text is the code; "pt_BR.UTF-8" is cut to "pt".
  const std::string code = locale.substr(0, locale.find_first_of("_.@"));
  for (auto& [c, n] : kNames)
    if (code == c) return n;
  return "English";
}

std::string DesktopDeviceInfo::systemLanguage() const {
  // The first usable variable decides: LC_ALL=C with LANG=de_DE.UTF-8 falls through to LANG and
  // gives "German".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v && std::string(v) != "C" && std::string(v) != "POSIX")
      return LanguageNameFromLocale(v);
  return "English";
}

void DesktopDeviceInfo::OpenURL(const std::string& url) {
  opened_.push_back(url);
  if (!launchBrowser) return;
  if (!IsSafeUrl(url)) {
    Log::Warning("Refusing to open a URL that is not a web or mail address: " + url);
    return;
  }
  // No shell: the URL is one argument to xdg-open, whatever it contains. Forked twice so the
  // browser's launcher is never left behind as a zombie of the game.
  const pid_t pid = fork();
  if (pid == 0) {
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      // _exit skips the exit handlers and unflushed stdio buffers copied from the game, which
      // could otherwise repeat the game's own output.
      _exit(127);
    }
    _exit(0);
  }
  if (pid < 0) {
    Log::Warning("Could not start the browser for " + url);
    return;
  }
  int status = 0;
  // Reaps the first child, which exits right after its own fork, so the game doesn't wait for the
  // browser.
  waitpid(pid, &status, 0);
}

bool DesktopDeviceInfo::Share(const std::string& text) {
  Log::Info("Share: " + text);
  shared_.push_back(text);
  return shareSink && shareSink(text);
}

void DesktopDeviceInfo::DeliverDeepLink(const std::string& url) {
  // A link that arrives before a handler is registered is dropped, not queued.
  if (deepLink_) deepLink_(url);
}

}  // namespace zf
