#pragma once
// Which room client the app's services get: the app installs a maker of the real client once at
// start-up; without one (tests, a build without the client) the services have no room client
// and online play says it is not available.

#include <functional>
#include <memory>

#include "platform/room.h"

namespace zf {

using RoomClientFactoryMaker = std::function<std::unique_ptr<IRoomClientFactory>()>;

/// Installs the maker used by every set of services made afterwards.
void SetRoomClientFactoryMaker(RoomClientFactoryMaker maker);
/// True when a maker is installed.
bool HasRoomClientFactory();
/// A new factory from the installed maker; null without one.
std::unique_ptr<IRoomClientFactory> MakeRoomClientFactory();

}  // namespace zf
