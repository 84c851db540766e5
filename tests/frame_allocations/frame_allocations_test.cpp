// Allocations during a headless bot match, counted by this binary's own global operator new:
// once the match runs, a frame in which nothing happens allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_player.h"
#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "rules/match_events.h"
#include "runner/headless_app.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The pair of the operator new above: memory from malloc goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zf {
namespace {

struct FrameCount {
  int frames = 0;
  int quiet = 0;  // frames with the ball held in which nothing was announced or tried
  int quietAllocating = 0;
  long quietAllocations = 0;
  int firstAllocatingFrame = -1;
};

// Plays seed `seed` with the bots alone (the user's avatar stands: the touch controls are the
// event system's, outside the match), lets the match settle for `warmUpFrames`, then counts
// `frames` frames. A quiet frame is one in which somebody holds the ball (a free ball bounces,
// and the physics' contact list is its own business), the match announces nothing and no
// possession component tells of a catch or tackle tried. A bot deciding a kick or a slide
// (scheduled for a moment later) is still a quiet frame: the scheduled step allocates nothing.
FrameCount CountMatchFrames(uint64_t seed, int warmUpFrames, int frames) {
  Log::SetConsoleEnabled(false);
  HeadlessOptions o;
  o.seed = seed;
  o.network = false;
  o.autopilot = false;
  o.screenShown = false;
  HeadlessApp app(o);
  EXPECT_TRUE(app.Boot());
  GameObject* start = app.world().Find("BotMatchButton");
  EXPECT_NE(start, nullptr);
  if (!start) return {};
  start->GetComponent<Button>()->Click();
  for (int i = 0; i < warmUpFrames; ++i) app.Frame();

  MatchEvents* events = app.world().FindObjectOfType<MatchEvents>(true);
  EXPECT_NE(events, nullptr);
  Ball* ball = app.world().FindObjectOfType<Ball>(true);
  EXPECT_NE(ball, nullptr);
  int announced = 0;
  if (events) events->Subscribe([&announced](const MatchEvent&) { ++announced; });
  // A tackle tried, won or not, tells the tackler's possession component's listeners.
  for (Catcher* catcher : app.world().FindObjectsOfType<Catcher>(true))
    catcher->onCatchEvent.Subscribe([&announced] { ++announced; });
  FrameCount count;
  for (int i = 0; i < frames; ++i) {
    announced = 0;
    const long before = gAllocations.load();
    app.Frame();
    const long allocations = gAllocations.load() - before;
    ++count.frames;
    if (announced > 0) continue;  // catches, kicks, goals: their messages and effects may allocate
    if (!ball || !ball->IsHeld()) continue;
    ++count.quiet;
    if (allocations == 0) continue;
    ++count.quietAllocating;
    count.quietAllocations += allocations;
    if (count.firstAllocatingFrame < 0) count.firstAllocatingFrame = warmUpFrames + i;
  }
  return count;
}

TEST(FrameAllocations, AFrameInWhichNothingHappensAllocatesNothingOnceTheMatchRuns) {
  for (uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // 20 s in (past the first kick-off and the lists' first growth), then 20 s of play.
    const FrameCount c = CountMatchFrames(seed, 1200, 1200);
    // The ball is loose for about half of the play (seed 1: 455 quiet frames of 1,200).
    EXPECT_GT(c.quiet, c.frames / 3) << "many frames are quiet, so the check below has teeth";
    EXPECT_EQ(c.quietAllocating, 0) << c.quietAllocations << " allocations in " << c.quietAllocating
                                    << " quiet frames; the first at frame " << c.firstAllocatingFrame;
  }
}

}  // namespace
}  // namespace zf
