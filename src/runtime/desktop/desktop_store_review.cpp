/*
 * Plays the two-step review flow: a request hands out a token, and a launch with that token asks
 * the player and may open the store page. Both queue their answers in `due_`, errors included, so
 * a callback does not run inside the call that caused it but in a later Poll.
 */
#include "runtime/desktop/desktop_store_review.h"

#include <SDL.h>

#include "platform/device.h"
#include "platform/settings.h"

namespace zf {

namespace {
bool AskInDialog(const std::string& question) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Not now"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Rate it"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = "Zanfara";
  box.message = question.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int chosen = 0;
  // Blocks until the dialog closes. A dialog that cannot be shown, or is closed without a button,
  // counts as a refusal.
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return false;
  return chosen == 1;
}
}  // namespace

DesktopStoreReview::DesktopStoreReview(ISettingsStore& settings, IDeviceInfo& device, AskPlayer ask)
    : settings_(settings), device_(device), ask_(ask ? std::move(ask) : AskPlayer(AskInDialog)) {}

void DesktopStoreReview::RequestReviewFlow(std::function<void(const std::string&, const std::string&)> done) {
  const std::string url = settings_.GetString(STORE_URL_KEY);
  if (url.empty()) {
    due_.push_back([done] { done("", "NoStorePage"); });
    return;
  }
  issuedToken_ = "desktop-review";
  due_.push_back([done, token = issuedToken_] { done(token, ""); });
}

void DesktopStoreReview::LaunchReviewFlow(const std::string& token, std::function<void(const std::string&)> done) {
  // Before any request the issued token is empty too, so an empty token needs its own test.
  if (token.empty() || token != issuedToken_) {
    due_.push_back([done] { done("InvalidRequest"); });
    return;
  }
  // A token works once: a second launch with it gets "InvalidRequest" until another request is
  // made.
  issuedToken_.clear();
  // As on a phone, the flow completes whatever the player chose; it is not asked again.
  if (ask_("Enjoying Zanfara? Rate it in the store.")) device_.OpenURL(settings_.GetString(STORE_URL_KEY));
  due_.push_back([done] { done(""); });
}

void DesktopStoreReview::Poll() {
  // The steps run from a local list because a callback may start the next step and push to `due_`.
  // That answer waits for the next Poll.
  auto due = std::move(due_);
  due_.clear();
  for (auto& step : due) step();
}

}  // namespace zf
