/*
 * Boots the game with its own window, drives it frame by frame to the moment a view stands for,
 * and draws that state into a picture. Create has to succeed first, as it builds the window, the
 * renderer, the world renderer and the app that the other methods use. Advance then presses the
 * menu's buttons and repeats Frame until the moment has come, and Render draws whatever the world
 * holds by then. RunScreenshot chains these steps for the command line; a failure comes back as
 * null or false with its reason in `error`.
 */
#include "runner/screenshot.h"

#include "engine/ui.h"
#include "match/game_controller.h"
#include "rules/game_settings.h"
#include "runner/desktop_app.h"
#include "runtime/desktop/input_mapping.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/pitch_layout.h"

namespace zf {

namespace {

bool AccountView(const std::string& view) { return view == "closet" || view == "leaderboard" || view == "profile"; }

bool KnownView(const std::string& view) {
  return view == "menu" || view == "settings" || view == "match" || view == "goal" || view == "result" ||
         view == "icon" || AccountView(view);
}

}  // namespace

int DefaultScreenshotFrames(const std::string& view) {
  if (view == "match") return 360;
  if (view == "icon") return 200;  // the kick-off: the ball between the two sides
  if (view == "goal") return 20;
  if (view == "result") return 30;
  if (view == "closet") return 90;  // the camera glides to the character
  if (view == "leaderboard") return 30;
  // The menu, settings and profile views end up here.
  return 10;
}

std::unique_ptr<ScreenshotSession> ScreenshotSession::Create(const ScreenshotOptions& options, std::string& error) {
  if (!KnownView(options.view)) {
    error = "unknown view \"" + options.view + "\" (menu, match, goal, result, closet, leaderboard, profile or icon)";
    return nullptr;
  }
  std::unique_ptr<ScreenshotSession> s(new ScreenshotSession());
  s->options_ = options;
  // Only the session's copy is changed, so the code below must read the length from options_: a
  // result view with 0 runs 15, one with 40 keeps 40.
  if (s->options_.view == "result" && s->options_.gameTime <= 0) s->options_.gameTime = 15;

  render::WindowOptions wo;
  wo.width = options.width;
  wo.height = options.height;
  wo.hidden = options.hiddenWindow;
  wo.resizable = false;
  s->window_ = render::Window::Create(wo);
  if (!s->window_) {
    error = "no OpenGL 3.3 context could be made (see the log)";
    return nullptr;
  }
  render::RendererOptions rendererOptions;
  rendererOptions.timePasses = options.timePasses;
  rendererOptions.quality = RenderQualityNamed(options.quality);
  s->renderer_ = render::Renderer::Create(*s->window_, rendererOptions);
  if (!s->renderer_) {
    error = "the renderer could not start (see the log)";
    return nullptr;
  }
  desktop::WorldRendererOptions ro;
  ro.pitch = PitchMeshesFor(PitchLayout{});
  ro.keyCaps = desktop::HudKeyCaps(InputBindings{});
  // The web page's icon: the pitch and the players, no HUD or names.
  if (options.view == "icon") ro.layers.ui = ro.layers.labels = false;
  s->worldRenderer_ = std::make_unique<desktop::WorldRenderer>(*s->renderer_, ro);

  HeadlessOptions ho;
  ho.seed = options.seed;
  ho.gameTime = s->options_.gameTime;
  ho.autopilot = true;
  // The picture must not depend on a backend being reachable.
  ho.network = false;
  s->app_ = std::make_unique<HeadlessApp>(ho);
  if (AccountView(options.view)) {
    s->pictureBackend_ = std::make_unique<PictureBackend>();
    // The services get only an address; pictureBackend_ keeps the client alive. It is set before
    // Boot, so a request made while the menu comes up is answered as well.
    s->app_->world().services().http = &s->pictureBackend_->client();
  }
  // The drawable size can differ from the width and height asked for, as on a high-density
  // display, so the input is given the real one.
  const glm::ivec2 size = s->window_->DrawableSize();
  s->app_->services().input.SetScreenSize(size.x, size.y);
  if (!s->app_->Boot()) {
    error = "the menu did not come up";
    return nullptr;
  }
  return s;
}

ScreenshotSession::~ScreenshotSession() {
  // GL objects go before their context, the world before the services it used.
  worldRenderer_.reset();
  renderer_.reset();
  // pictureBackend_ is not reset here: as a member it is destroyed after this body has run, so it
  // outlives the world whose services point at its client.
  app_.reset();
  window_.reset();
}

// Effects are moved on here and not in Render, so the many frames that Advance runs without
// drawing still count for them.
void ScreenshotSession::Frame() {
  if (pictureBackend_) pictureBackend_->Poll();
  app_->Frame();
  worldRenderer_->Animate(app_->world());
}

bool ScreenshotSession::StartBotMatch(std::string& error) {
  World& w = world();
  // The length has to be set before the click that starts the match. A gameTime of 0 leaves the
  // setting alone.
  if (auto* settings = w.FindObjectOfType<GameSettings>(true); settings && options_.gameTime > 0)
    settings->gameTime = options_.gameTime;
  GameObject* start = w.Find("BotMatchButton");
  Button* button = start ? start->GetComponent<Button>() : nullptr;
  if (!button) {
    error = "the menu has no bot-match control";
    return false;
  }
  button->Click();
  return true;
}

bool ScreenshotSession::OpenAccountView(std::string& error) {
  World& w = world();
  // Advance calls this only for views that AccountView accepts, so what is neither closet nor
  // leaderboard must be profile.
  const std::string control = options_.view == "closet"        ? "ClosetButton"
                              : options_.view == "leaderboard" ? "LeaderboardButton"
                                                               : "ProfileButton";
  GameObject* o = w.Find(control);
  Button* button = o ? o->GetComponent<Button>() : nullptr;
  if (!button) {
    error = "the menu has no " + control;
    return false;
  }
  button->Click();
  return true;
}

bool ScreenshotSession::Advance(std::string& error) {
  const std::string& view = options_.view;
  // 0 is a real request, for the moment itself; any negative count takes the default.
  const int after = options_.frames >= 0 ? options_.frames : DefaultScreenshotFrames(view);
  if (AccountView(view)) {
    if (!OpenAccountView(error)) return false;
  } else if (view == "settings") {
    // The menu with its settings page open, pressed as a user would.
    GameObject* open = world().Find("SettingsButton", true);
    Button* button = open ? open->GetComponent<Button>() : nullptr;
    if (!button) {
      error = "the menu has no settings control";
      return false;
    }
    button->Click();
  } else if (view != "menu") {
    if (!StartBotMatch(error)) return false;
    World& w = world();
    // Held as a Ref and resolved again after each frame, because a frame may destroy the
    // controller. The search then ends and counts as not reached.
    Ref<GameController> gc = w.FindObjectOfType<GameController>(true);
    auto* settings = w.FindObjectOfType<GameSettings>(true);
    // Feeds the limit below, counted at 60 frames a second: a length of 15 gives (15 + 120) * 60 =
    // 8100 frames, the fallback of 240 gives 21600.
    const int length = settings ? settings->gameTime : 240;
    // The whole match with its pauses and the way to the result, with room to spare.
    const int limit = static_cast<int>((length + 120) * 60);
    if (view == "goal" || view == "result") {
      bool reached = false;
      for (int i = 0; i < limit && !reached; ++i) {
        Frame();
        const GameController* g = gc.get();
        if (!g) break;
        if (view == "goal") {
          // The sum makes a goal by either side count, and the loop stops on the very frame in
          // which it was scored.
          reached = g->redScore + g->blueScore > 0;
        } else {
          const GameObject* result = g->resultEntity.get();
          reached = result && result->activeInHierarchy();
        }
      }
      if (!reached) {
        error = view == "goal" ? "no goal was scored in the whole match" : "the match never reached its result screen";
        return false;
      }
    }
  }
  // For the menu view, which has no moment to reach, these are the only frames run.
  for (int i = 0; i < after; ++i) Frame();
  return true;
}

render::Image ScreenshotSession::Render() {
  worldRenderer_->Render(world());
  return renderer_->ReadPixels();
}

void ScreenshotSession::Present() { window_->Swap(); }

// The window stays hidden and the passes untimed, since those two options keep their defaults
// here.
int RunScreenshot(const DesktopOptions& options, const HeadlessOptions& headless) {
  ScreenshotOptions so;
  so.view = options.screenshotView;
  so.frames = options.screenshotFrames;
  so.width = options.width;
  so.height = options.height;
  so.seed = headless.seed;
  so.gameTime = headless.gameTime;
  so.quality = options.renderQuality;
  std::string error;
  auto session = ScreenshotSession::Create(so, error);
  if (!session || !session->Advance(error)) {
    Log::Error("Screenshot failed: " + error);
    return 1;
  }
  // The returned image is not needed, but the call is: it draws the frame that SavePng then takes
  // from the renderer.
  session->Render();
  if (!session->renderer().SavePng(options.screenshotPath)) {
    Log::Error("Screenshot failed: cannot write " + options.screenshotPath);
    return 1;
  }
  Log::Info("Screenshot of the " + so.view + " view written to " + options.screenshotPath);
  return 0;
}

}  // namespace zf
