/*
 * Keeps one process-wide maker, created on first use and replaced by each later set, and calls it
 * for every factory requested.
 */
#include "runtime/headless/room_clients.h"

namespace zf {

namespace {
RoomClientFactoryMaker& Maker() {
  static RoomClientFactoryMaker maker;
  return maker;
}
}  // namespace

void SetRoomClientFactoryMaker(RoomClientFactoryMaker maker) { Maker() = std::move(maker); }
bool HasRoomClientFactory() { return static_cast<bool>(Maker()); }
std::unique_ptr<IRoomClientFactory> MakeRoomClientFactory() { return Maker() ? Maker()() : nullptr; }

}  // namespace zf
