// A lobby left alone: USERS users (default 2) in one room on the real room server (started from
// server/rooms on a free loopback port), polled at 60 frames per second and sending nothing
// for SECONDS (default 120). Reports, per user, the drops (taken-back seats), leaves, frames
// heard (the server's pings) and who is the room's author at the end; exits non-zero on any
// drop or leave, or when the creator lost the author's seat.
//   ./build/release/bench/bench_room_idle [SECONDS] [USERS]
//   scripts/room-idle runs it for 2 and 10 minutes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/room_server.h"

namespace zf {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

struct User {
  std::unique_ptr<IRoomClient> client;
  std::shared_ptr<IRoom> room;
  int leaveCode = 0;
};

std::shared_ptr<IRoom> Enter(IRoomClient& client, const std::string& roomId, const std::string& name) {
  std::shared_ptr<IRoom> room;
  bool done = false;
  RoomMap options;
  options["username"].value = name;
  auto result = [&](std::shared_ptr<IRoom> r, const RoomError* e) {
    if (e) std::fprintf(stderr, "room_idle: %s could not enter: %s\n", name.c_str(), e->message.c_str());
    room = std::move(r);
    done = true;
  };
  if (roomId.empty())
    client.Create("game_room", options, result);
  else
    client.JoinById(roomId, options, result);
  test::PumpUntil(
      {&client}, [&] { return done; }, 15);
  return room;
}

std::string Text(const RoomValue* v) {
  const auto* s = v ? std::get_if<std::string>(&v->value) : nullptr;
  return s ? *s : std::string();
}

int Run(double seconds, int users) {
  if (!std::filesystem::exists(test::RoomServerMain())) {
    std::fprintf(stderr, "room_idle: the room server is not built at %s\n", test::RoomServerMain().c_str());
    return 2;
  }
  test::RoomServer server;
  if (!server.up()) {
    std::fprintf(stderr, "room_idle: the room server did not start\n");
    return 2;
  }
  auto factory = MakeGameRoomClientFactory();
  std::vector<User> all(static_cast<size_t>(users));
  for (int k = 0; k < users; ++k) {
    User& u = all[static_cast<size_t>(k)];
    u.client = factory->MakeClient(server.endpoint());
    u.room = Enter(*u.client, k == 0 ? std::string() : all[0].room->roomId(), "idle" + std::to_string(k));
    if (!u.room) return 2;
    u.room->OnLeave([&u](int code) { u.leaveCode = code; });
  }
  const std::string creator = all[0].room->sessionId();
  std::printf("room_idle: %d users in room %s on %s, idle for %.0f s\n", users, all[0].room->roomId().c_str(),
              server.endpoint().c_str(), seconds);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  auto next = start;
  while (std::chrono::steady_clock::now() < end) {
    for (User& u : all) u.client->Poll();
    next +=
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    std::this_thread::sleep_until(next);
  }
  int drops = 0, leaves = 0;
  for (int k = 0; k < users; ++k) {
    const User& u = all[static_cast<size_t>(k)];
    const RoomTraffic t = RoomConnectionTraffic(*u.room);
    drops += t.reconnections;
    leaves += u.leaveCode != 0;
    std::printf("  user %d: drops %d, left %s, frames heard %llu (%.2f a second)\n", k, t.reconnections,
                u.leaveCode ? std::to_string(u.leaveCode).c_str() : "no",
                static_cast<unsigned long long>(t.received.frames), static_cast<double>(t.received.frames) / seconds);
  }
  const auto author = all[0].room->state().find("authorId");
  const bool creatorIsAuthor = author != all[0].room->state().end() && Text(&author->second) == creator;
  std::printf("room_idle: %d drops, %d leaves in %.0f s; the creator %s the author\n", drops, leaves, seconds,
              creatorIsAuthor ? "is still" : "is no longer");
  return drops == 0 && leaves == 0 && creatorIsAuthor ? 0 : 1;
}

}  // namespace
}  // namespace zf

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  const int users = argc > 2 ? std::atoi(argv[2]) : 2;
  if (!(seconds > 0) || users < 1 || users > 8) {
    std::fprintf(stderr, "usage: bench_room_idle [SECONDS > 0] [USERS 1..8]\n");
    return 2;
  }
  return zf::Run(seconds, users);
}
