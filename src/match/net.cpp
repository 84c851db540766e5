/*
 * Tests on each update whether the ball lies inside this goal and credits the opposite team. When
 * connected, the goal goes to the network manager with the scorer's session id; otherwise it goes
 * straight to the match controller.
 */
#include "match/net.h"

#include "ball/ball.h"
#include "match/game_controller.h"
#include "match/team_player.h"
#include "online/network_manager.h"

namespace zf {

bool IsBallInGoal(const Vector3& goal, const Vector3& ball, const std::string& team, float offset, float width,
                  float height) {
  // Height and width are full extents centred on the goal: height 4 around y = 2 accepts 0 to 4
  // inclusive.
  const bool withinHeight = ball.y >= goal.y - height / 2.0f && ball.y <= goal.y + height / 2.0f;
  const bool withinWidth = ball.z >= goal.z - width / 2.0f && ball.z <= goal.z + width / 2.0f;
  // With goal.x = 50 and offset 1, "Red" needs x >= 51; any other team needs x <= 49.
  const bool pastLine = team == "Red" ? ball.x >= goal.x + offset : ball.x <= goal.x - offset;
  return withinHeight && withinWidth && pastLine;
}

void Net::Update() {
  GameController* controller = gameController.get();
  if (!controller || controller->isGameOver || !controller->isGameActive) return;
  Transform* ball = ballTransform ? ballTransform.transform() : (ballEntity ? &ballEntity->transform() : nullptr);
  // A frozen ball is hidden at the origin; it is not in play.
  if (!ball || !ball->gameObject().activeInHierarchy()) return;
  if (!IsBallInGoal(transform().position(), ball->position(), team, offset, width, height)) return;

  // The scorer may be null; online that becomes an empty session id.
  TeamPlayer* scorer = ballEntity ? ballEntity->lastTouchedBy.get() : nullptr;
  if (networkManager && networkManager->isConnected) {
    networkManager->OnGoal(oppositeTeam, scorer ? scorer->sessionId : std::string());
  } else {
    controller->Goal(oppositeTeam, scorer);
  }
}

}  // namespace zf
