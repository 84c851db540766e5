/*
 * Builds form bodies and status error texts and compares names without regard to case; the
 * functions share no state.
 */
#include "runtime/net/http_text.h"

#include <cctype>

namespace zf {
namespace {

void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (kept) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      // The high four bits pick the first digit and the low four the second: '&' is 0x26 and
      // becomes "%26".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

std::string FormUrlEncode(const HttpFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // The first pair leaves at least "=" in out, so even an empty name gets its separator: a="x
    // y", b="1" gives "a=x+y&b=1".
    if (!out.empty()) out += '&';
    AppendEncoded(out, name);
    out += '=';
    AppendEncoded(out, value);
  }
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // std::tolower is undefined for negative values other than EOF, hence the casts to unsigned
  // char.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string HttpStatusError(int status, std::string_view statusLine) {
  if (!statusLine.empty()) return std::string(statusLine);
  return "HTTP " + std::to_string(status);
}

}  // namespace zf
