/*
 * Turns join options into the JSON body of a matchmaking request, and the server's reply into
 * either a seat or an error. Options pass through a recursive converter that follows nested arrays
 * and maps. A reply is judged in a fixed order: an error object first, then the HTTP status, then
 * the fields of the seat, and the first problem found ends the parsing.
 */
#include "runtime/room/matchmaking.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace zf {

namespace {

// Nil becomes null, and a byte vector becomes an array of numbers, so the bytes 1 and 2 are
// written as [1,2].
nlohmann::json ToJson(const RoomValue& v) {
  return std::visit(
      [](const auto& x) -> nlohmann::json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, RoomArray>) {
          nlohmann::json a = nlohmann::json::array();
          for (const auto& item : x) a.push_back(ToJson(item));
          return a;
        } else if constexpr (std::is_same_v<T, RoomMap>) {
          nlohmann::json o = nlohmann::json::object();
          for (const auto& [key, item] : x) o[key] = ToJson(item);
          return o;
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          return nlohmann::json(x);
        } else {
          return nlohmann::json(x);
        }
      },
      v.value);
}

}  // namespace

bool IsSafeRoomId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string OptionsToJson(const RoomMap& options) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [key, item] : options) o[key] = ToJson(item);
  // Invalid UTF-8 in a user's text is replaced rather than failing the whole request.
  return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<RoomSeat, RoomError> ParseMatchmakeAnswer(int httpStatus, const std::string& body) {
  auto malformed = [&](const std::string& why) {
    return RoomError{kRoomErrorMalformed, "the room server's answer is malformed: " + why};
  };
  // With exceptions turned off, text that is not JSON yields a discarded value, which the checks
  // below must test for.
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  // This comes before the status check so that the server's own code wins: HTTP 500 with code 4001
  // in the body reports 4001, not 500.
  if (!j.is_discarded() && j.is_object() && j.contains("error")) {
    RoomError e;
    // The server leaves the code out for some errors (a body that is not JSON).
    const auto code = j.find("code");
    e.code = code != j.end() && code->is_number_integer() ? static_cast<int>(code->get<int64_t>()) : 0;
    const auto& error = *j.find("error");
    e.message = error.is_string() ? error.get<std::string>() : error.dump();
    return e;
  }
  if (httpStatus != 200) {
    return RoomError{httpStatus, "the room server answered HTTP " + std::to_string(httpStatus)};
  }
  if (j.is_discarded() || !j.is_object()) return malformed("not a JSON object");
  const auto roomIt = j.find("room");
  if (roomIt == j.end() || !roomIt->is_object()) return malformed("no room");
  const auto& room = *roomIt;
  // A missing field and one of the wrong type both read as empty. IsSafeRoomId refuses that for
  // the three ids, while an empty public address means none was given.
  auto text = [](const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  RoomSeat seat;
  seat.roomId = text(room, "roomId");
  seat.processId = text(room, "processId");
  seat.sessionId = text(j, "sessionId");
  seat.publicAddress = text(room, "publicAddress");
  if (!IsSafeRoomId(seat.roomId)) return malformed("room id missing or unusable");
  if (!IsSafeRoomId(seat.processId)) return malformed("process id missing or unusable");
  if (!IsSafeRoomId(seat.sessionId)) return malformed("session id missing or unusable");
  if (!seat.publicAddress.empty()) {
    for (char c : seat.publicAddress) {
      // The cast is needed because isalnum is undefined for negative char values. The colon admits
      // a port; a slash is refused.
      const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_';
      if (!ok) return malformed("public address unusable");
    }
  }
  return seat;
}

}  // namespace zf
