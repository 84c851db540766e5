#pragma once
// The online parts of the game view: the room session on an object that stays active while
// the menu is shown, the remote avatars' holder and template (an avatar of the game's own look
// with its network identity), the local avatar's identity, and the ball's sync component.

#include "engine/engine.h"
#include "scenes/avatar.h"

namespace zf {
class Ball;
class CameraController;
class GameController;
class GameSettings;
class NetworkManager;
class Overlay;
class Player;
}  // namespace zf

namespace zf::scenes {

/// The room session of the game view, on its own object outside the game group.
NetworkManager& BuildRoomSession(World& world);

/// Wires the session to the match objects and builds the remote-avatar template under `root`.
void WireOnlineView(World& world, GameObject& root, NetworkManager& net, GameController& gc, GameSettings& settings,
                    Ball& ball, const AvatarParts& user, Player& player, CameraController& camera, Overlay& hud);

/// The remote avatar: the game's avatar with a network identity, driven by its user's snapshots.
Template RemoteAvatarTemplate(GameSettings& settings, NetworkManager& net);

}  // namespace zf::scenes
