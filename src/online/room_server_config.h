#pragma once
// Where the room servers live: one WebSocket endpoint per region ("EU", "US", "SA", "AS"). Each
// region's endpoint is the first usable ws:// or wss:// address of:
//   1. the value the app was started with (its command-line flag), for every region;
//   2. the environment variable ZANFARA_ROOM_SERVER, for every region;
//   3. the stored setting "RoomServerURL." + the region's name ("RoomServerURL.EU");
//   4. the stored setting "RoomServerURL", for every region;
//   5. the platform's own room server: the one the browser's page reaches on its origin
//      ("wss://host/rooms"), else the room server on this machine, "ws://127.0.0.1:2567".
// A value that is set but is not such an address is skipped with a warning naming its source.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

class ISettingsStore;

class RoomServerConfig {
 public:
  static constexpr std::string_view SETTING_KEY = "RoomServerURL";
  static constexpr std::string_view ENVIRONMENT_VARIABLE = "ZANFARA_ROOM_SERVER";
  static constexpr std::string_view DEFAULT_ENDPOINT = "ws://127.0.0.1:2567";

  /// Records the endpoint the app was given on its command line (empty clears it).
  static void SetAppEndpoint(std::string url);
  /// Records the platform's own room server, the last choice (empty: this machine's).
  static void SetDefaultEndpoint(std::string url);
  /// The room server of a web page's origin ("https://host:port" gives "wss://host:port/rooms");
  /// empty for an origin that is not http:// or https://.
  static std::string EndpointOfOrigin(std::string_view origin);
  /// True for a ws:// or wss:// address with a host.
  static bool IsUsable(std::string_view url);
  /// The endpoint of each region, in the order of the region names.
  static std::vector<std::optional<std::string>> Endpoints(const ISettingsStore* settings);
};

}  // namespace zf
