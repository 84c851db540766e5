/*
 * Builds JSON answers and checks what clients send before a route uses it. Forms are split first
 * and decoded afterwards; JSON bodies are parsed once by BodyReader and then read key by key. Both
 * paths pass their text through IsStorableText. BodyReader keeps its first error and later reads
 * return empty values, so a route can read several keys and check ok() once, before using them.
 */
#include "reply.h"

#include <charconv>

namespace zf::server {

HttpReply JsonReply(const nlohmann::json& value, int status) {
  HttpReply reply;
  reply.status = status;
  // With the `replace` handler, invalid UTF-8 in a value becomes U+FFFD; the default handler would
  // throw while the answer is being written.
  reply.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return reply;
}

HttpReply Refusal(std::string_view message, int status) {
  return JsonReply({{"success", false}, {"message", std::string(message)}}, status);
}

HttpReply InternalError() { return Refusal("The server could not complete the request. Try again later.", 500); }

namespace {

// -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be present: "%41" passes with i = 0 and size 3, while "%4" fails.
      if (i + 2 >= in.size()) return false;
      const int hi = HexDigit(in[i + 1]);
      const int lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

// On failure `out` is emptied, so a caller never sees half a form. Empty pairs, as in "a=1&&b=2",
// are skipped, and a key without '=' gets an empty value.
bool ParseForm(std::string_view body, std::map<std::string, std::string>& out, std::string* error) {
  out.clear();
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    out.clear();
    return false;
  };
  while (!body.empty()) {
    const size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    std::string key, value;
    // Decoding comes after the split, so an escaped "%26" or "%3D" stays part of the key or value
    // instead of acting as a separator.
    if (!Decode(pair.substr(0, eq), key)) return fail("The form is not URL-encoded.");
    if (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), value))
      return fail("The form is not URL-encoded.");
    if (!IsStorableText(key) || !IsStorableText(value))
      return fail("The form holds a value that is not text (invalid UTF-8 or a NUL character).");
    out.emplace(std::move(key), std::move(value));  // the first of repeated keys counts
  }
  return true;
}

// The whole query is parsed, so a malformed field elsewhere also gives none, even when `key`
// itself is well formed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  std::map<std::string, std::string> fields;
  if (!ParseForm(query, fields)) return std::nullopt;
  const auto it = fields.find(std::string(key));
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

BodyReader::BodyReader(std::string_view body) {
  try {
    value_ = nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::parse_error& e) {
    const std::string why = e.what();
    // The parser reports bad text and bad syntax with the same exception type, so its message is
    // searched to tell them apart. Different wording there would only change which error the
    // client sees.
    const bool text = why.find("UTF-8") != std::string::npos || why.find("surrogate") != std::string::npos;
    error_ = text ? "The request body holds text that is not valid UTF-8." : "The request body is not valid JSON.";
    return;
  }
  if (!value_.is_object()) error_ = "The request body must be a JSON object.";
}

// Returns null once any error is set, which keeps the first problem from being overwritten. The
// pointer refers into value_ and lives as long as the reader.
const nlohmann::json* BodyReader::Find(const char* key) {
  if (!ok()) return nullptr;
  const auto it = value_.find(key);
  if (it == value_.end()) {
    error_ = std::string("Missing \"") + key + "\".";
    return nullptr;
  }
  if (!it->is_string()) {
    error_ = std::string("\"") + key + "\" must be a string.";
    return nullptr;
  }
  return &*it;
}

std::string BodyReader::Text(const char* key, size_t maxBytes, bool allowEmpty) {
  const nlohmann::json* v = Find(key);
  if (!v) return {};
  const auto& text = v->get_ref<const std::string&>();
  // The JSON reader has checked the UTF-8 already; a NUL can still come as the escape \u0000.
  if (!IsStorableText(text)) {
    error_ = std::string("\"") + key + "\" must not contain a NUL character.";
    return {};
  }
  // The limit counts bytes, not characters; Utf8Length counts the latter.
  if (text.size() > maxBytes) {
    error_ = std::string("\"") + key + "\" is too long.";
    return {};
  }
  if (!allowEmpty && text.empty()) {
    error_ = std::string("\"") + key + "\" must not be empty.";
    return {};
  }
  return text;
}

// The number arrives as a JSON string, "42" and not 42, since Find refuses other types. A failure
// returns 0, which may also be a valid value, so only ok() tells them apart.
long long BodyReader::Number(const char* key, long long low, long long high) {
  const nlohmann::json* v = Find(key);
  if (!v) return 0;
  const auto& text = v->get_ref<const std::string&>();
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // At most 12 characters are accepted, leading zeros included. The end check refuses trailing
  // text such as "12x".
  if (text.empty() || text.size() > 12 || ec != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
      text[0] == '+' || n < low || n > high) {
    error_ = std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ".";
    return 0;
  }
  return n;
}

bool IsStorableText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t n = 0;
    // `least` is the smallest code point that needs this many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    unsigned least = 0;
    unsigned code = 0;
    if ((c & 0xE0) == 0xC0) {
      n = 1, least = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, least = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, least = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its n continuation bytes must all fit, so the loop below cannot read past
    // the end.
    if (static_cast<size_t>(end - p) <= n) return false;
    for (size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    p += n + 1;
  }
  return true;
}

// Counts the bytes that start a character by skipping continuation bytes (10xxxxxx): C3 A9 is two
// bytes but counts as one. Combining marks count separately.
size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace zf::server
