#pragma once
// An avatar's network identity in a room: the session id and name of the user behind it. This
// is the part that offline play and the goal celebration read; following the server's
// snapshots, the remote animations and the respawn are built with the room client later.

#include <string>

#include "engine/engine.h"

namespace zf {

class PlayerEntity : public Component {
 public:
  /// Room session id of the user behind the avatar; "" for nobody (always offline).
  std::string sessionId;
  /// The user's name as the room knows it.
  std::string username;
  /// Side in the room: "Red" or "Blue".
  std::string team;
  /// Snapshots from the server move this avatar (false on the local user's own avatar).
  bool controlledByNetwork = false;
};

}  // namespace zf
