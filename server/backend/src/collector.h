#pragma once
// The analytics collector: the game's event posts (game id, event, player id) and its three
// engagement posts (a new player, a ping every five seconds of play, an engaged player), all
// URL-encoded forms. The dashboard (dashboard.h) shows what they add up to.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"
#include "reply.h"

namespace zf::server {

class Collector {
 public:
  explicit Collector(ConnectionPool& pool) : pool_(pool) {}

  /// One post: "add_event", "add_engagement_user", "add_engagement" or "add_engaged_user".
  HttpReply Post(std::string_view route, std::string_view formBody);

 private:
  ConnectionPool& pool_;
};

}  // namespace zf::server
