/*
 * Holds the touches, keys and text that a script sets for the coming frame. Changes show at once
 * through the getters, and EndFrame must run after the world has read them, because it drops
 * finished touches and clears the one-frame state.
 */
#include "runtime/headless/scripted_input.h"

#include <algorithm>

namespace zf {

Touch* ScriptedInput::Find(int fingerId) {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

bool ScriptedInput::IsTouching(int fingerId) const {
  return std::any_of(touches_.begin(), touches_.end(), [&](const Touch& t) {
    return t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
  });
}

void ScriptedInput::TouchDown(int fingerId, Vector2 pos) {
  if (Find(fingerId)) {
    // A finger that is already down moves instead.
    TouchMove(fingerId, pos);
    return;
  }
  touches_.push_back({fingerId, TouchPhase::Began, pos, Vector2(0.0f)});
}

void ScriptedInput::TouchMove(int fingerId, Vector2 pos) {
  Touch* t = Find(fingerId);
  if (!t) return;
  // Moves within a frame add up: steps of 5 and 3 report 8.
  t->deltaPosition += pos - t->position;
  t->position = pos;
  // A new touch stays Began even if moved, so its start is not lost.
  if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void ScriptedInput::TouchUp(int fingerId) {
  if (Touch* t = Find(fingerId)) t->phase = TouchPhase::Ended;
}

void ScriptedInput::TouchCancel(int fingerId) {
  if (Touch* t = Find(fingerId)) t->phase = TouchPhase::Canceled;
}

void ScriptedInput::KeyDown(Key key) {
  // Pressing a key already held gives no second down edge.
  if (!held_[Index(key)]) down_[Index(key)] = true;
  held_[Index(key)] = true;
}

void ScriptedInput::KeyUp(Key key) {
  if (held_[Index(key)]) up_[Index(key)] = true;
  held_[Index(key)] = false;
}

void ScriptedInput::TapKey(Key key) {
  KeyDown(key);
  // The release waits for EndFrame, so the coming frame sees the key pressed and held.
  releaseAfterFrame_.push_back(key);
}

void ScriptedInput::EndFrame() {
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2(0.0f);
  }
  down_.fill(false);
  up_.fill(false);
  // Must come after the clearing above, or the up edge of a tapped key would never reach the next
  // frame.
  for (Key k : releaseAfterFrame_) {
    held_[Index(k)] = false;
    up_[Index(k)] = true;
  }
  releaseAfterFrame_.clear();
  typed_.clear();
}

}  // namespace zf
