// The account routes: a device's account (made as a guest on its first call) and its user name.

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

// Works in two passes. A read-only transaction answers a known device whose four stored details
// all equal the request's; otherwise a write transaction makes or finds the account, stores the
// details and builds the same kind of profile.
HttpReply Backend::CreateOrGetAccount(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string deviceKey = in.Text("device_key", kMaxDeviceTextBytes);
  const std::string deviceType = in.Text("device_type", kMaxDeviceTextBytes);
  const std::string country = in.Text("country", kMaxDeviceTextBytes);
  const std::string version = in.Text("version", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);

  auto c = pool_.Borrow();
  {
    // Most loads are of a known device whose details have not changed: they only read.
    Transaction tx(*c, false);
    const auto known = ByDevice(*c, deviceId);
    // One different detail is enough to leave the read path: a game updated to a new version, with
    // all else equal, goes on to the write below.
    if (known && known->deviceKey == deviceKey && known->deviceType == deviceType && known->country == country &&
        known->version == version) {
      ProfileData profile = Profile(*c, *known, settings_);
      tx.Commit();
      return RecordReply(profile);
    }
  }
  Transaction tx(*c, true);
  // Looks the device up again inside the write transaction, so an account that another request
  // made since the read is found and not made twice.
  Account account = EnsureAccount(*c, deviceId);
  c->Query("UPDATE accounts SET device_key = $1, device_type = $2, country = $3, version = $4 WHERE id = $5",
           {deviceKey, deviceType, country, version, account.id});
  // The struct was loaded before the UPDATE, and Profile works out needs_update from the version
  // and region_index from the country. Without these two copies the reply would still judge the
  // old values. Profile does not use the device key or type, so they are not copied.
  account.version = version;
  account.country = country;
  ProfileData profile = Profile(*c, account, settings_);
  tx.Commit();
  return RecordReply(profile);
}

HttpReply Backend::ChangeUsername(BodyReader& in) {
  const std::string session = in.Text("session", kMaxIdBytes);
  const std::string name = in.Text("username", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = BySession(*c, session);
  if (!account) return RecordRefusal(ChangeUsernameResponse{}, kBadSession);
  if (const std::string problem = UsernameProblem(name); !problem.empty())
    return RecordRefusal(ChangeUsernameResponse{}, problem);
  // Names are compared by their lower-case key, so "Bob" and "BOB" clash. The id condition leaves
  // out the caller's own row, which lets a player change only the letter case of their name.
  const std::string key = Lower(name);
  if (!c->Query("SELECT id FROM accounts WHERE username_key = $1 AND id <> $2", {key, account->id}).empty())
    return RecordRefusal(ChangeUsernameResponse{}, "That name is taken. Try another one.");
  try {
    c->Query("UPDATE accounts SET username = $1, username_key = $2, is_guest = 0 WHERE id = $3",
             {name, key, account->id});
    tx.Commit();
  } catch (const DbError& e) {
    // Another process gave the name away between the check and the update.
    const std::string what = e.what();
    // The error is recognised by its text, in either letter case because databases word it
    // differently. Any other database error is thrown on and not reported as a taken name.
    if (what.find("UNIQUE") == std::string::npos && what.find("unique") == std::string::npos) throw;
    return RecordRefusal(ChangeUsernameResponse{}, "That name is taken. Try another one.");
  }
  return RecordReply(ChangeUsernameResponse{true, name, "Your name is now " + name + "."});
}

}  // namespace zf::server
