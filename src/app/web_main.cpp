// zanfara in a browser page: the desktop game's loop, one turn per animation frame, on WebGL2,
// OpenAL over Web Audio, fetch, and settings kept in the page's localStorage. The page
// (web/site/index.html) loads the fonts into /fonts before this runs; the backend and the
// collector are reached on the page's own origin (docs/web.md). A hidden page pauses the match
// and reaches the game as a minimised window does on the desktop; the page keeps the screen
// awake while a match runs.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "analytics/analytics.h"
#include "ball/ball.h"
#include "endpoints/analytics_config.h"
#include "endpoints/backend_config.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "notifications/notifications_manager.h"
#include "online/deep_link_controller.h"
#include "online/network_manager.h"
#include "online/room_records.h"
#include "online/room_screens.h"
#include "online/room_server_config.h"
#include "online/share_utility.h"
#include "player/camera_controller.h"
#include "player/overlay_menu.h"
#include "player/player.h"
#include "rules/shared_storage.h"
#include "runner/autopilot.h"
#include "runner/desktop_app.h"
#include "runner/game_loop.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/openal_device.h"
#include "runtime/audio/synth.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/headless/room_clients.h"
#include "runtime/headless/scripted_input.h"
#include "runtime/notify/desktop_notifications.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/web/browser_settings_store.h"
#include "runtime/web/fetch_http_client.h"
#include "runtime/web/web_device.h"
#include "runtime/web/web_store_review.h"
#include "ui/pause_menu.h"
#include "ui/view_controller.h"
#include "vocabulary/motion.h"
#include "vocabulary/pitch.h"

namespace {

// A frame longer than this (a tab in the background, a stall) advances the game by this much.
constexpr double kLongestFrame = 0.1;

EM_JS(char*, zf_page_origin, (), {
  const origin = (typeof location != "undefined" && location.origin) || "";
  const size = lengthBytesUTF8(origin) + 1;
  const out = _malloc(size);
  stringToUTF8(origin, out, size);
  return out;
});

// What the page's test and benchmarks read: frames run and the time the game's own work took.
EM_JS(void, zf_page_frame, (double workMs), {
  const stats = (Module.frameStats = Module.frameStats || {frames : 0, workMs : 0, firstFrameAt : 0});
  if (stats.frames == 0) stats.firstFrameAt = performance.now();
  stats.frames += 1;
  stats.workMs += workMs;
  stats.lastWorkMs = workMs;
});

// Tells the page whether a match is on screen (it holds a screen wake lock while one is).
EM_JS(void, zf_page_match_running, (bool running), {
  if (typeof Module.onMatchRunning == "function") Module.onMatchRunning(!!running);
});

// Tells the page that a match ended and the menu is back (it may offer the notifications then).
EM_JS(void, zf_page_match_ended, (bool finished), {
  if (typeof window != "undefined" && window.zanfaraNotifications) window.zanfaraNotifications.matchEnded(!!finished);
});

// The phone's keyboard: the page's hidden text input follows the game's focused text field
// (web/site/boot.js); `text` is the field's text when it gains the focus.
EM_JS(void, zf_page_text_field, (bool focused, const char* text), {
  if (typeof Module.onTextField == "function") Module.onTextField(!!focused, UTF8ToString(text));
});

// The folder the page's files are in ("https://host/"), whatever address opened it.
EM_JS(char*, zf_page_base, (), {
  let value = "";
  try {
    value = new URL(".", document.baseURI).href;
  } catch (e) {
  }
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});

// The invite code of the link that opened the page (/invite/CODE), read by web/site/boot.js.
EM_JS(char*, zf_page_invite_code, (), {
  const value = (typeof window != "undefined" && window.zanfaraPage && window.zanfaraPage.inviteCode) || "";
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});

EM_JS(char*, zf_page_query, (const char* name), {
  let value = "";
  try {
    value = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
  } catch (e) {
  }
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});

/// A string the page made (with _malloc), taken over.
std::string PageText(char* raw) {
  std::string value(raw != nullptr ? raw : "");
  std::free(raw);
  return value;
}

std::string QueryValue(const char* name) { return PageText(zf_page_query(name)); }

struct Page {
  std::unique_ptr<zf::render::Window> window;
  std::unique_ptr<zf::DesktopServices> services;
  zf::BrowserSettingsStore* settings = nullptr;
  std::unique_ptr<zf::GameLoop> loop;
  double lastMs = 0.0;
  // With ?autopilot=1 (the browser test, the benchmarks): once a match runs, the user's avatar
  // is played by the headless runner's autopilot through scripted touches, as a person would.
  bool autopilotWanted = false;
  std::unique_ptr<zf::ScriptedInput> scripted;
  std::unique_ptr<zf::Autopilot> autopilot;
  bool matchRunning = false;
  // The running match has reached its result (told to the page when the match ends).
  bool matchOver = false;
  // The text field the page's hidden input stands for (the focused one), if any.
  const zf::InputField* editing = nullptr;
  // ?comeback=N: the come-back reminders N seconds after the page is hidden instead of their
  // configured delay (to try the notifications out; the browser test); 0 once set.
  int comeBackSeconds = 0;
  // Frames the page has run, for the probe's touch-to-action count (the loop's own count does
  // not include frames run while the page was hidden).
  uint64_t ticks = 0;
  // The game's sounds, made one clip a frame once the first frame is drawn.
  zf::ClipLibrary clips;
  std::unique_ptr<zf::DeferredClipSynthesis> synthesis;
};

Page& ThePage() {
  static Page page;
  return page;
}

/// The match controller while a match is on screen, else null.
zf::GameController* RunningMatch(zf::World& world) {
  auto* gc = world.FindObjectOfType<zf::GameController>();
  return gc != nullptr && gc->isActiveAndEnabled() ? gc : nullptr;
}

/// The game's focused text field, if one is on screen.
zf::InputField* FocusedField(zf::World& world) {
  for (zf::InputField* f : world.FindObjectsOfType<zf::InputField>())
    if (f->isFocused && f->isActiveAndEnabled()) return f;
  return nullptr;
}

/// Tells the page when a text field gains or loses the focus, so that the phone's keyboard
/// opens and closes with it.
void FollowTextFocus(Page& page) {
  zf::InputField* field = FocusedField(page.loop->world());
  if (field == page.editing) return;
  if (page.editing != nullptr && field == nullptr) zf_page_text_field(false, "");
  page.editing = field;
  if (field != nullptr) zf_page_text_field(true, field->text.c_str());
}

/// Hands the avatar to the autopilot while a match runs and the input back to the page after.
void SteerAutopilot(Page& page) {
  zf::World& world = page.loop->world();
  const bool running = RunningMatch(world) != nullptr && page.autopilotWanted;
  if (running && !page.autopilot) {
    page.scripted =
        std::make_unique<zf::ScriptedInput>(page.services->input.screenWidth(), page.services->input.screenHeight());
    page.autopilot = std::make_unique<zf::Autopilot>(world, *page.scripted);
    world.services().input = page.scripted.get();
    zf::Log::Info("The autopilot plays the match");
  } else if (!running && page.autopilot) {
    world.services().input = &page.services->input;
    page.autopilot.reset();
    page.scripted.reset();
  }
  if (page.autopilot) page.autopilot->Drive();
}

/// Shortens the come-back reminders as ?comeback=N asks, once the scheduler is there.
void ShortenComeBack(Page& page) {
  auto* manager = zf::NotificationsManager::Instance(page.loop->world());
  if (manager == nullptr) return;
  for (zf::NotificationConfig& config : manager->configuredNotifications)
    if (config.NotifType == zf::NotificationType::Standard) {
      config.DelayType = zf::NotifDelay::Second;
      config.DelayAmount = page.comeBackSeconds;
    }
  manager->LoadNotificationConfigs();
  zf::Log::Info("Come-back reminders " + std::to_string(page.comeBackSeconds) + " s after the page is hidden");
  page.comeBackSeconds = 0;
}

void Tick(void* arg) {
  auto& page = *static_cast<Page*>(arg);
  const double now = emscripten_get_now();
  const double seconds = std::clamp((now - page.lastMs) / 1000.0, 0.0, kLongestFrame);
  page.lastMs = now;
  if (page.autopilotWanted || page.autopilot) SteerAutopilot(page);
  if (!page.loop->Frame(seconds)) {
    emscripten_cancel_main_loop();
    return;
  }
  if (page.scripted) page.scripted->EndFrame();
  if (page.comeBackSeconds > 0) ShortenComeBack(page);
  if (page.synthesis && page.ticks > 0 && !page.synthesis->SynthesizeNext()) page.synthesis.reset();
  page.settings->Flush();
  ++page.ticks;
  FollowTextFocus(page);
  zf::GameController* match = RunningMatch(page.loop->world());
  if (match != nullptr) page.matchOver = match->isGameOver;
  if (const bool running = match != nullptr; running != page.matchRunning) {
    page.matchRunning = running;
    zf_page_match_running(running);
    if (!running) zf_page_match_ended(page.matchOver);
    page.matchOver = false;
  }
  zf_page_frame(emscripten_get_now() - now);
}

/// A page going to the background (another tab, the phone's home screen, the screen off)
/// stops its animation frames, so the window event SDL queued for it would only be read with
/// the one for its return, in the same frame, and the game would see neither. One turn is run
/// at once instead: the game hears that it went to the background, as a minimised desktop
/// window tells it, and an offline match is paused on its pause page, where the player finds it
/// on coming back. SDL's own handler, registered with the window before this one, has queued
/// the event by then.
EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* e, void* arg) {
  auto& page = *static_cast<Page*>(arg);
  if (!e->hidden || !page.loop) return EM_FALSE;
  zf::World& world = page.loop->world();
  if (RunningMatch(world) != nullptr && !page.autopilot) {
    if (auto* menu = world.FindObjectOfType<zf::PauseMenu>(true); menu != nullptr && !menu->isPaused()) {
      zf::Log::Info("The page is hidden: the match is paused");
      menu->Open();
    }
  }
  Tick(arg);
  return EM_FALSE;
}

}  // namespace

/// What the page's test and benchmarks read of the game (JSON): the frame count, the match's
/// clock and score while one runs, the last frame's draw calls and triangles, and the screen
/// centre of a named control (`control`, "" for none, "Page/Control" for one below a page) in
/// the game's pixels, origin bottom left, with its text (a text field's or a label's), and the
/// device identifier the settings store keeps.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zf_page_probe(const char* control) {
  static std::string text;
  Page& page = ThePage();
  nlohmann::json j = nlohmann::json::object();
  if (page.loop) {
    zf::World& world = page.loop->world();
    j["frames"] = page.loop->frames();
    j["gameTime"] = world.time().gameTime();
    j["screen"] = {page.services->input.screenWidth(), page.services->input.screenHeight()};
    if (zf::GameController* gc = RunningMatch(world)) {
      j["match"] = {{"clock", gc->gameTime},
                    {"countDown", gc->countDown},
                    {"red", gc->redScore},
                    {"blue", gc->blueScore},
                    {"over", gc->isGameOver}};
    }
    const zf::render::FrameStats& stats = page.loop->renderer().Stats();
    j["drawCalls"] = stats.drawCalls;
    j["triangles"] = stats.triangles;
    j["shadowTriangles"] = stats.shadowTriangles;
    j["autopilot"] = page.autopilot != nullptr;
    j["deviceId"] = page.services->device->deviceUniqueIdentifier();
    j["ticks"] = page.ticks;
    if (const auto* menu = world.FindObjectOfType<zf::PauseMenu>(true)) j["paused"] = menu->isPaused();
    if (const auto* views = world.FindObjectOfType<zf::ViewController>(true)) j["view"] = views->currentView;
    if (const auto* overlay = world.FindObjectOfType<zf::OverlayMenu>(true);
        overlay != nullptr && overlay->messageEntity && overlay->messageEntity->activeSelf() && overlay->messageText)
      j["message"] = overlay->messageText->text;
    // The room, while the page is in one: its code, this user's session, what its connection
    // carried (counted as the desktop counts it, less the pings the browser keeps to itself).
    if (const auto* net = world.FindObjectOfType<zf::NetworkManager>(true); net != nullptr && net->room) {
      const zf::RoomTraffic t = zf::RoomConnectionTraffic(*net->room);
      j["room"] = {{"connected", net->isConnected},
                   {"sessionId", net->sessionId},
                   {"inviteCode", zf::FullInviteCode(zf::SharedStorage::regionIndex,
                                                     zf::RoomString(zf::RoomField(net->room->state(), "inviteCode")))},
                   {"users", zf::RoomMapOf(zf::RoomField(net->room->state(), "players")) != nullptr
                                 ? zf::RoomMapOf(zf::RoomField(net->room->state(), "players"))->size()
                                 : 0},
                   {"bots", net->RoomHasBots()},
                   {"sentBytes", t.sent.bytes},
                   {"sentFrames", t.sent.frames},
                   {"receivedBytes", t.received.bytes},
                   {"receivedFrames", t.received.frames},
                   {"reconnections", t.reconnections}};
    }
    // The user's avatar and camera while a match runs: where it stands, where the camera looks,
    // and when the action control was last pressed (game time).
    if (RunningMatch(world) != nullptr) {
      if (const auto* player = world.FindObjectOfType<zf::Player>(true)) {
        const zf::Vector3 at = player->transform().position();
        j["avatar"] = {{"x", at.x}, {"z", at.z}, {"actionAt", player->lastChargeStartTime}};
      }
      if (const auto* camera = world.FindObjectOfType<zf::CameraController>(true)) j["cameraYaw"] = camera->yaw;
    }
    if (control != nullptr && *control != '\0') {
      // "Page/Control": the control of that name below the page of that name.
      const std::string_view path(control);
      const size_t slash = path.find('/');
      const zf::GameObject* o = world.Find(path.substr(0, slash), slash != std::string_view::npos);
      if (o != nullptr && slash != std::string_view::npos) o = o->FindChild(path.substr(slash + 1));
      const auto* rt = o != nullptr && o->activeInHierarchy() ? o->GetComponent<zf::RectTransform>() : nullptr;
      if (rt != nullptr) {
        const zf::Vector2 c = rt->GetScreenRect().center();
        j["control"] = {c.x, c.y};
        if (const auto* field = o->GetComponent<zf::InputField>()) {
          j["text"] = field->text;
          j["focused"] = field->isFocused;
        } else if (const auto* label = o->GetComponent<zf::Text>()) {
          j["text"] = label->text;
        }
      }
    }
  }
  text = j.dump();
  return text.c_str();
}

/// Turns the autopilot of ?autopilot=1 on or off (the online test plays its kick-off without).
extern "C" EMSCRIPTEN_KEEPALIVE void zf_page_autopilot(int on) { ThePage().autopilotWanted = on != 0; }

/// Cuts the room connection as a lost network would (the online test's drop); the room client
/// takes the seat back as after any drop. Nothing happens outside a room.
extern "C" EMSCRIPTEN_KEEPALIVE int zf_page_drop_room() {
  Page& page = ThePage();
  auto* net = page.loop ? page.loop->world().FindObjectOfType<zf::NetworkManager>(true) : nullptr;
  if (net == nullptr || !net->room) return 0;
  zf::Log::Warning("The page cuts its room connection as a lost network would");
  zf::DropRoomConnection(*net->room);
  return 1;
}

/// The online test's goal: where this page's game simulates the ball (online: the creator's
/// game while the ball is free) and nobody holds it, the ball is sent at the nearer net as fast
/// as a shot may leave the foot (from the centre spot at a kick-off, the avatars stand clear of
/// its path). The goal that may follow is the
/// room's usual verdict: the games' nets claim it and the room server checks the ball's path.
/// Answers 1 when it shot. (The autopilots of an online match hardly score yet.)
extern "C" EMSCRIPTEN_KEEPALIVE int zf_page_shoot_free_ball() {
  Page& page = ThePage();
  if (!page.loop || RunningMatch(page.loop->world()) == nullptr) return 0;
  auto* ball = page.loop->world().FindObjectOfType<zf::Ball>();
  if (ball == nullptr || ball->controlledByNetwork || ball->IsHeld() || !ball->rigidbodyComponent) return 0;
  constexpr float kLoft = 0.12f;  // rise per unit of run
  const zf::Vector3 at = ball->transform().position();
  const float line = at.x >= 0.0f ? zf::vocab::pitch::kHalfLength : -zf::vocab::pitch::kHalfLength;
  // At the middle of the mouth, half a metre behind the line.
  const zf::Vector3 run = glm::normalize(zf::Vector3{line + (line > 0 ? 0.5f : -0.5f) - at.x, 0.0f, -at.z});
  const zf::Vector3 direction = glm::normalize(zf::Vector3{run.x, kLoft, run.z});
  // The ball's own body (nobody released it, so the room hears of no kick), at the speed of the
  // hardest shot.
  ball->rigidbodyComponent->SetVelocity(
      direction * (zf::vocab::motion::kKickForce * zf::vocab::motion::kMaxShotPower / zf::vocab::motion::kBallMass));
  zf::Log::Info("The page sends the free ball at the net");
  return 1;
}

/// Whether a text field is under a point of the game's screen (its pixels, origin bottom left):
/// the page opens the phone's keyboard in the tap's own handler, as browsers ask.
extern "C" EMSCRIPTEN_KEEPALIVE int zf_page_text_field_at(float x, float y) {
  Page& page = ThePage();
  if (!page.loop) return 0;
  const zf::EventSystem* events = zf::EventSystem::Current(page.loop->world());
  const zf::GameObject* hit = events != nullptr ? events->Raycast({x, y}) : nullptr;
  return hit != nullptr && hit->GetComponent<zf::InputField>() != nullptr ? 1 : 0;
}

/// The hidden input's whole text, put into the focused field as a paste is (line breaks become
/// spaces, the field's letter limit holds). Answers the text the field took, which the page
/// writes back into the input.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zf_page_set_text(const char* text) {
  static std::string taken;
  Page& page = ThePage();
  zf::InputField* field = page.loop ? FocusedField(page.loop->world()) : nullptr;
  if (field == nullptr) return "";
  field->SetText(text != nullptr ? text : "");
  taken = field->text;
  return taken.c_str();
}

/// One turn of the game at once, in the handler of the tap, click or key that the page has just
/// been given (SDL's own handlers have queued it by then): the control it released acts inside
/// the gesture, so a store page it opens gets its new tab (pop-up blockers allow a page to open
/// one only in answer to a person's gesture) and a text field it focuses opens the keyboard.
extern "C" EMSCRIPTEN_KEEPALIVE void zf_page_gesture_turn() {
  Page& page = ThePage();
  if (page.loop) Tick(&page);
}

/// Shows the notifications that came due while the page is hidden: it gets no animation frames
/// then, so the page calls this on a timer (web/site/notifications.js).
extern "C" EMSCRIPTEN_KEEPALIVE void zf_page_poll_notifications() {
  Page& page = ThePage();
  if (page.services) page.services->notifications->Poll();
}

/// The phone keyboard's Enter or Done: the field's editing ends, as with the Return key.
extern "C" EMSCRIPTEN_KEEPALIVE void zf_page_end_edit() {
  Page& page = ThePage();
  zf::InputField* field = page.loop ? FocusedField(page.loop->world()) : nullptr;
  if (field == nullptr) return;
  field->isFocused = false;
  field->onEndEdit.Invoke(field->text);
}

int main() {
  char* raw = zf_page_origin();
  const std::string origin(raw);
  std::free(raw);
  // The page's own origin serves the backend, the collector and the room server (the web server
  // proxies them); the regions' own settings still choose other room servers.
  if (!origin.empty()) {
    zf::BackendConfig::SetAppBaseUrl(origin + "/backend/");
    setenv(std::string(zf::AnalyticsConfig::ENVIRONMENT_VARIABLE).c_str(), (origin + "/collector/").c_str(), 0);
    zf::RoomServerConfig::SetDefaultEndpoint(zf::RoomServerConfig::EndpointOfOrigin(origin));
  }
  // Shared rooms are links to this page (https://host/invite/CODE), which open the game and join.
  if (const std::string base = PageText(zf_page_base()); base.starts_with("http")) {
    zf::ShareUtility::SetInviteLinkBase(base + "invite/");
  }
  setenv("ZF_FONT_DIR", "/fonts", 0);
  // The game's cache folder (the closet's thumbnails, which boot.js puts in /cache/zanfara).
  setenv("XDG_CACHE_HOME", "/cache", 0);
  setenv("SDL_VIDEODRIVER", "emscripten", 1);  // the canvas, never the offscreen driver
  zf::SetRoomClientFactoryMaker([] { return zf::MakeGameRoomClientFactory(); });

  Page& page = ThePage();
  page.autopilotWanted = QueryValue("autopilot") == "1";
  double cssWidth = 1280, cssHeight = 720;
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  zf::render::WindowOptions wo;
  wo.width = std::max(320, static_cast<int>(cssWidth));
  wo.height = std::max(240, static_cast<int>(cssHeight));
  wo.resizable = true;
  wo.vsync = false;
  page.window = zf::render::Window::Create(wo);
  if (!page.window) {
    zf::Log::Error("WebGL2 is not available in this browser: the game cannot start");
    return 1;
  }
  auto store = std::make_unique<zf::BrowserSettingsStore>();
  page.settings = store.get();
  const glm::ivec2 pixels = page.window->DrawableSize();
  page.services = std::make_unique<zf::DesktopServices>(zf::CreateSystemAudioDevice(), std::move(store),
                                                        std::make_unique<zf::FetchHttpClient>(), pixels.x, pixels.y);
  page.services->device = std::make_unique<zf::WebDeviceInfo>(*page.services->settings);
  // The first frame does not wait for the sounds (0.17 s of synthesis): they come after it.
  page.synthesis = std::make_unique<zf::DeferredClipSynthesis>(page.clips);
  page.services->clips = &page.clips;
  // The review opens the store page in a tab of the browser (the desktop's asks in a dialog).
  page.services->storeReview = std::make_unique<zf::WebStoreReview>(*page.services->settings, *page.services->device);
  page.services->UseCollector(zf::AnalyticsConfig::CollectorUrl(page.services->settings.get()));
  zf::Analytics::SetUrls(zf::AnalyticsConfig::CollectorUrl(page.services->settings.get()),
                         zf::AnalyticsConfig::GameUrl(page.services->settings.get()));
  // The page's address may ask for a seed and the shadows' quality (?seed=3&quality=light).
  zf::DesktopOptions options;
  if (const std::string seed = QueryValue("seed"); !seed.empty())
    options.seed = std::strtoull(seed.c_str(), nullptr, 10);
  if (const std::string quality = QueryValue("quality"); !quality.empty()) options.renderQuality = quality;
  // The first frame does not wait for the glyphs beyond ASCII (a quarter of a second).
  options.bakeGlyphsLater = true;
  // An invite link joins its room once the menu is up, as a deep link does on the desktop.
  if (const std::string code = PageText(zf_page_invite_code()); !code.empty())
    options.deepLink = std::string(zf::DeepLinkController::SCHEME_PREFIX) + "invite/" + code;
  page.loop = std::make_unique<zf::GameLoop>(*page.window, *page.services, options);
  if (!page.loop->started()) return 1;
  page.comeBackSeconds = std::atoi(QueryValue("comeback").c_str());
  page.lastMs = emscripten_get_now();
  // One turn per animation frame; main returns and the page keeps the game.
  emscripten_set_visibilitychange_callback(&page, false, OnVisibilityChange);
  emscripten_set_main_loop_arg(Tick, &page, 0, false);
  return 0;
}
