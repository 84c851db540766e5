// Window minimise/restore and focus reach the components as pause and focus events, once per
// change.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "runtime/desktop/app_state.h"

namespace zf {
namespace {

// Logs both kinds of event into one list, so the test can check their order relative to each other
// as well as their number.
class AppStateRecorder : public Component {
 public:
  std::vector<std::string> events;

 protected:
  void OnApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
};

TEST(AppState, WindowEventsBecomePauseAndFocusEventsOncePerChange) {
  World world;
  auto& recorder = world.CreateObject("Recorder").AddComponent<AppStateRecorder>();
  AppStateRelay relay;
  // One call stands for one frame: its window events are gathered into a single change, which is
  // applied once.
  auto feed = [&](std::initializer_list<int> windowEvents) {
    AppStateChange change;
    for (int e : windowEvents) ReadWindowEvent(e, change);
    relay.Apply(world, change);
  };

  feed({SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_GAINED});
  feed({SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_EXPOSED});
  feed({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED});
  EXPECT_TRUE(relay.minimized());
  feed({SDL_WINDOWEVENT_HIDDEN});
  // Focus is reported before the pause state whatever the order within the batch: here the window
  // is maximized first, yet the recorder gets "focus" and then "resume".
  feed({SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED});
  EXPECT_FALSE(relay.minimized());
  // Minimizing without a focus loss gives only "pause", and restoring gives only "resume"; focus
  // stays held until the loss below.
  feed({SDL_WINDOWEVENT_MINIMIZED});
  feed({SDL_WINDOWEVENT_RESTORED});
  feed({SDL_WINDOWEVENT_FOCUS_LOST});
  feed({SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_RESIZED});

  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"focus", "blur", "pause", "focus", "resume", "pause", "resume", "blur"}));
}

}  // namespace
}  // namespace zf
