/*
 * Turns a password into one self-describing text and later checks a password against it. Rounds
 * and salt travel inside the text, so checking needs no other state: Split takes it apart, Derive
 * repeats the computation with the stored values, and the two results are compared. Both
 * directions go through Derive, so they cannot drift apart.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace zf::server {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Split refuses texts with fewer rounds, so a hash made with a smaller `rounds` argument would
// never match.
constexpr int kLeastRounds = 1000;

std::string Hex(const unsigned char* data, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Takes two digits at a time, in either case; "7f" gives the byte 127. An odd length or a
// non-digit fails, and `out` may then hold the bytes read so far.
bool Unhex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(static_cast<unsigned char>(v));
  }
  return true;
}

struct Parts {
  int rounds = 0;
  std::vector<unsigned char> salt, hash;
};

// On false, `p` may be partly filled and must not be used.
bool Split(std::string_view text, Parts& p) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const auto at = text.find('$');
    if (at == std::string_view::npos) return false;
    fields[i] = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
  // The rest is the hash; a further '$' stays in it and makes Unhex fail.
  fields[3] = text;
  if (fields[0] != kScheme) return false;
  const auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), p.rounds);
  if (ec != std::errc() || end != fields[1].data() + fields[1].size() || p.rounds < kLeastRounds) return false;
  // The exact hash length matters to PasswordMatches, which compares that many bytes without
  // checking again.
  return Unhex(fields[2], p.salt) && p.salt.size() >= 8 && Unhex(fields[3], p.hash) && p.hash.size() == kHashBytes;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt, int rounds) {
  std::vector<unsigned char> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        rounds, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
    throw std::runtime_error("password hashing failed");
  return out;
}

}  // namespace

std::string HashPassword(std::string_view password, int rounds) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("the system's random generator failed");
  const auto hash = Derive(password, salt, rounds);
  return std::string(kScheme) + "$" + std::to_string(rounds) + "$" + Hex(salt.data(), salt.size()) + "$" +
         Hex(hash.data(), hash.size());
}

bool IsPasswordHash(std::string_view text) {
  Parts p;
  return Split(text, p);
}

bool PasswordMatches(std::string_view password, std::string_view hash) {
  Parts p;
  // A malformed hash matches no password, rather than throwing.
  if (!Split(hash, p)) return false;
  const auto derived = Derive(password, p.salt, p.rounds);
  return CRYPTO_memcmp(derived.data(), p.hash.data(), derived.size()) == 0;
}

}  // namespace zf::server
