#include "online/ball_network.h"

#include <algorithm>
#include <limits>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/physics.h"
#include "online/network_manager.h"
#include "rules/game_settings.h"

namespace zf {

void BallNetwork::Start() {
  if (!rb) {
    if (auto* body = gameObject().GetComponent<Rigidbody>()) rb = *body;
  }
}

void BallNetwork::Update() {
  if (!gameSettings || !gameSettings->isMultiplayer || !ballEntity) return;
  UpdateKinematicState();
  const bool following = ballEntity->controlledByNetwork;
  NoteFollowing(following);
  if (following) {
    Interpolate();
  } else {
    TrySend();
  }
}

void BallNetwork::NoteFollowing(bool following) {
  // Snapshots kept from the last time this game followed the ball are from before it simulated
  // it itself; running on from them would throw the ball back to where it was then.
  if (following && !wasFollowing_) stateBuffer.clear();
  if (!following && wasFollowing_) TakeOver();
  wasFollowing_ = following;
}

void BallNetwork::TakeOver() {
  // This game simulates the ball from now on. It was shown `interpolationBackTime` in the past
  // and its kinematic body had no speed of its own: a free ball would stop dead here. It goes on
  // from the newest snapshot instead, carried forward to now, with that snapshot's velocity.
  Rigidbody* body = rb.get();
  if (!body || stateBuffer.empty() || ballEntity->catcherEntity) return;
  const BallState& newest = stateBuffer.back();
  const double ahead = std::clamp(world().time().realTime() - newest.timestamp, 0.0, kTakeOverReachSeconds);
  body->SetKinematic(false);
  body->Teleport(newest.pos + newest.velocity * static_cast<float>(ahead));
  body->SetVelocity(newest.velocity);
  transform().SetRotation(newest.rot);
  ++takeOvers;
}

void BallNetwork::UpdateKinematicState() {
  Rigidbody* body = rb.get();
  if (!body) return;
  if (world().time().gameTime() - ballEntity->lastKickTime < KICK_GRACE) return;
  // Held by the local user's avatar, or by a room bot this game plays: the holder carries it.
  const GameObject* holder = ballEntity->catcherEntity.get();
  const Catcher* holding = holder ? holder->GetComponent<Catcher>() : nullptr;
  const bool heldByMe =
      holder && ((playerCatcher && holder == playerCatcher.get()) || (holding && holding->playedHere));
  body->SetKinematic(ballEntity->controlledByNetwork || heldByMe);
}

void BallNetwork::TrySend() {
  const double now = world().time().gameTime();
  if (now - lastSentTime < sendInterval) return;
  // Set before the checks below, so a try without a body or session also waits out the interval.
  lastSentTime = now;
  Rigidbody* body = rb.get();
  if (!body || !networkManager) return;
  BallSyncData data;
  data.pos = transform().position();
  data.velocity = body->velocity();
  data.rot = transform().rotation();
  data.timestamp = static_cast<float>(world().time().realTime());
  networkManager->SendBallInfo(data);
}

void BallNetwork::ReceiveBallStateFromServer(const BallSyncData& data) {
  if (ballEntity && ballEntity->controlledByNetwork) {
    // Without this call, a snapshot arriving before the first following `Update` would be wiped by
    // it.
    NoteFollowing(true);
    const double now = world().time().realTime();
    if (!networkTimeInitialized) {
      // The first snapshot fixes the shift between the clocks: stamped 40 and received at 100 it
      // gives 60, so a later stamp of 40.05 becomes 100.05.
      timeOffset = now - data.timestamp;
      networkTimeInitialized = true;
    }
    stateBuffer.push_back({data.pos, data.velocity, data.rot, data.timestamp + timeOffset});
    if (stateBuffer.size() > MAX_BUFFERED_STATES) stateBuffer.pop_front();
  }
  // Comes after the buffering, so the clear below also drops the reset snapshot itself.
  if (data.timestamp == -1.0f) {
    Log::Info("Reset the ball by network");
    if (Rigidbody* body = rb.get()) {
      body->Teleport(data.pos);
      body->SetVelocity(Vector3(0.0f));
      body->SetAngularVelocity(Vector3(0.0f));
    } else {
      transform().SetPosition(data.pos);
    }
    transform().SetRotation(Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
    stateBuffer.clear();
  }
}

void BallNetwork::Interpolate() {
  if (stateBuffer.size() < 2) return;
  const double renderTime = world().time().realTime() - interpolationBackTime;
  Rigidbody* body = rb.get();
  auto moveTo = [&](const Vector3& position, const Quaternion& rotation) {
    transform().SetRotation(rotation);
    if (body && body->isKinematic()) {
      body->MovePosition(position);
    } else {
      transform().SetPosition(position);
    }
  };

  for (size_t k = 0; k + 1 < stateBuffer.size(); ++k) {
    const BallState& a = stateBuffer[k];
    const BallState& b = stateBuffer[k + 1];
    if (!(a.timestamp <= renderTime && renderTime <= b.timestamp)) continue;
    const double span = b.timestamp - a.timestamp;
    // Snapshots at 10.00 and 10.05 with a render time of 10.02 give t = 0.4; equal stamps give 0
    // and avoid a division by zero.
    const float t = span > 0.0 ? static_cast<float>(std::clamp((renderTime - a.timestamp) / span, 0.0, 1.0)) : 0.0f;
    Quaternion rotation = math::Slerp(a.rot, b.rot, t);
    const float length = glm::length(rotation);
    rotation = length < std::numeric_limits<float>::min() ? Quaternion(1.0f, 0.0f, 0.0f, 0.0f) : rotation / length;
    moveTo(math::Lerp(a.pos, b.pos, t), rotation);
    return;
  }

  const BallState& newest = stateBuffer.back();
  // With the newest at 10.05 and a render time of 10.08, the ball runs on for 0.03 s at its last
  // velocity, its rotation unchanged.
  const float ahead = static_cast<float>(renderTime - newest.timestamp);
  moveTo(newest.pos + newest.velocity * ahead, newest.rot);
}

}  // namespace zf
