#pragma once
// Operator passwords kept as salted PBKDF2-HMAC-SHA256 hashes, "pbkdf2-sha256$ROUNDS$SALT$HASH"
// (salt and hash in hex), so a leaked settings file does not give the password away.

#include <string>
#include <string_view>

namespace zf::server {

inline constexpr int kPasswordHashRounds = 200'000;
/// Passwords shorter than this are refused when hashed.
inline constexpr size_t kLeastPasswordChars = 12;

/// The hash of `password` with a fresh random salt. Throws std::runtime_error when the system's
/// random generator fails.
std::string HashPassword(std::string_view password, int rounds = kPasswordHashRounds);
/// True when `text` has the form HashPassword writes.
bool IsPasswordHash(std::string_view text);
/// True when `password` hashes to `hash` (compared in constant time).
bool PasswordMatches(std::string_view password, std::string_view hash);

}  // namespace zf::server
