// The version route: the newest version, the oldest that needs no update, and the store links.

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

HttpReply Backend::GetVersion() {
  nlohmann::json j = json::ToJson(VersionData{true, settings_.currentVersion});
  j["min_version"] = settings_.minVersion;
  j["app_store_url"] = settings_.appStoreUrl;
  j["play_store_url"] = settings_.playStoreUrl;
  return JsonReply(j);
}

}  // namespace zf::server
