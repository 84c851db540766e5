/*
 * Reports a goal for the other side while a ball in play lies inside this one. Net::Update gates
 * on the match state, tests the position with IsBallInGoal, and tells either the online authority
 * or the local controller, not both. PathCrossesMouth predicts the same crossing from a start
 * point and a velocity.
 */
#include "ball/net.h"

#include <algorithm>
#include <cmath>

#include "ball/ball.h"
#include "rules/match_authority.h"
#include "rules/match_state.h"
#include "rules/team_player.h"

namespace zf {

bool IsBallInGoal(const Vector3& goal, const Vector3& ball, Side team, float offset, float width, float height) {
  const bool withinHeight = ball.y >= goal.y - height / 2.0f && ball.y <= goal.y + height / 2.0f;
  const bool withinWidth = ball.z >= goal.z - width / 2.0f && ball.z <= goal.z + width / 2.0f;
  const bool pastLine = team == Side::Red ? ball.x >= goal.x + offset : ball.x <= goal.x - offset;
  return withinHeight && withinWidth && pastLine;
}

bool PathCrossesMouth(const Net& net, const Vector3& from, const Vector3& velocity, float drag, float gravity) {
  const Vector3 goal = net.transform().position();
  const float line = net.team == Side::Red ? goal.x + net.offset : goal.x - net.offset;
  const float dx = line - from.x;
  // A ball exactly on the line (dx of 0) is refused too, and the zero test guards the divisions
  // below.
  if (velocity.x == 0.0f || dx * velocity.x <= 0.0f) return false;
  // Linear damping scales the speed by (1 - drag) each second: the distance covered by time t
  // is v (1 - e^(-k t)) / k with k = -ln(1 - drag).
  const float k = drag > 0.0f ? -std::log(std::max(1.0f - drag, 1e-6f)) : 0.0f;
  float t = dx / velocity.x;
  if (k > 0.0f) {
    // Damped travel cannot exceed v / k; reach is the share of it needed to get to the line. With
    // drag 0.5, dx 10 and speed 10, k and reach are 0.693 and t is about 1.70 s instead of 1 s.
    const float reach = k * dx / velocity.x;
    if (reach >= 1.0f) return false;  // it stops before the line
    t = -std::log(1.0f - reach) / k;
  }
  const float travelled = k > 0.0f ? (1.0f - std::exp(-k * t)) / k : t;
  const float z = from.z + velocity.z * travelled;
  const float y = from.y + velocity.y * travelled - 0.5f * gravity * t * t;
  return std::abs(z - goal.z) <= net.width / 2.0f && y <= goal.y + net.height / 2.0f;
}

void Net::Update() {
  MatchState* controller = gameController.get();
  if (!controller || controller->isGameOver || !controller->isGameActive) return;
  Transform* ball = ballTransform ? ballTransform.transform() : (ballEntity ? &ballEntity->transform() : nullptr);
  // A frozen ball is hidden at the origin; it is not in play.
  if (!ball || !ball->gameObject().activeInHierarchy()) return;
  // No reported goal is remembered here, so only the match flags above stop a ball that stays
  // inside from being reported again.
  if (!IsBallInGoal(transform().position(), ball->position(), team, offset, width, height)) return;

  TeamPlayer* scorer = ballEntity ? ballEntity->lastTouchedBy.get() : nullptr;
  if (matchAuthority && matchAuthority->IsOnline()) {
    matchAuthority->OnGoal(Opposite(team), scorer ? scorer->sessionId : std::string());
  } else {
    controller->Goal(Opposite(team), scorer);
  }
}

}  // namespace zf
