#include "online/network_manager.h"

#include "ball/ball.h"
#include "match/game_controller.h"

namespace zf {

void NetworkManager::Disconnect() {
  // No room handle is ever held yet, so there is nothing to leave; what remains is the part
  // every disconnect does: forget the room's view of the match and put the ball back.
  isConnected = false;
  isRespawned = false;
  sessionId.clear();
  if (ballEntity) ballEntity->Reset();
  Reset();
}

void NetworkManager::Reset() {
  if (gameController) {
    gameController->gameTime = 0;
    gameController->countDown = 0;
  }
  if (loadingEntity) loadingEntity->SetActive(false);
  if (ballEntity) ballEntity->Reset();
}

void NetworkManager::DestroyRoom() {
  Log::Info("Destroying room...");
  Disconnect();
}

void NetworkManager::Rematch() { Log::Error("Room is null, cannot rematch."); }

void NetworkManager::OnGoal(const std::string&, const std::string&) {
  // Goal claims go to the room server only; without a connection there is nobody to tell.
}

void NetworkManager::OnBallCatch(Catcher*) {}

void NetworkManager::OnTackle(Catcher*) {}

void NetworkManager::OnBallLeaveOwner() {}

void NetworkManager::SetAnimationBool(const std::string&, bool) {}

void NetworkManager::SetDribbleDirection(int) {}

void NetworkManager::SetKeeperDirection(int) {}

void NetworkManager::SendPlayerInfo(const PlayerSyncData&) {}

}  // namespace zf
