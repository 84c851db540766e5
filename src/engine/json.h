#pragma once
// JSON for the backend's wire format: reading plain records by exact key name, escaping text
// as a JSON string, and building the flat request bodies whose values are all strings.
//
// A record takes part in reading by declaring its fields as a table of (key, member) pairs:
//
//   struct RankDataResult {
//     bool success = false;
//     std::string rankChange;
//     int reason = 0;
//     static constexpr auto JsonFields() {
//       return std::tuple{json::Field("success", &RankDataResult::success),
//                         json::Field("rankChange", &RankDataResult::rankChange),
//                         json::Field("reason", &RankDataResult::reason)};
//     }
//   };
//
// Reading rules:
// - Keys are matched by exact, case-sensitive name; unknown keys are ignored.
// - A key that is absent, or whose value is null, leaves the member at the record's default.
// - Member types: bool (JSON true/false), int (a JSON integer within 32 bits), float (any JSON
//   number), std::string (a JSON string), another record (a JSON object) and std::vector of
//   any of these (a JSON array). Any other JSON type is a failure naming the key.
// - A field declared with TextField instead of Field also accepts a number or a boolean and
//   keeps its JSON text ("true", "12"); it is meant for flags the backend sends loosely and
//   the game never reads.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zf::json {

/// One entry of a record's field table: the exact JSON key and the member it fills.
template <class Record, class Member>
struct FieldSpec {
  std::string_view key;
  Member Record::*member;
  /// Accept any scalar JSON value as text (string members only).
  bool anyScalarAsText = false;
};

/// Declares a member read from the JSON key `key`.
template <class Record, class Member>
constexpr FieldSpec<Record, Member> Field(std::string_view key, Member Record::*member) {
  return {key, member, false};
}

/// Declares a string member that also accepts a number or boolean, kept as its JSON text.
template <class Record>
constexpr FieldSpec<Record, std::string> TextField(std::string_view key, std::string Record::*member) {
  return {key, member, true};
}

/// A type that declares its JSON field table.
template <class T>
concept Record = requires {
  T::JsonFields();
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

inline std::string TypeName(const nlohmann::json& v) {
  if (v.is_number_integer()) return "integer";
  if (v.is_number_float()) return "number";
  return v.type_name();
}

inline bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

inline std::string Mismatch(const std::string& path, const char* expected, const nlohmann::json& v) {
  return "\"" + path + "\": expected " + expected + ", got " + TypeName(v);
}

template <Record R>
bool ReadObject(const nlohmann::json& v, R& out, const std::string& path, std::string& error);

template <class T>
bool ReadValue(const nlohmann::json& v, T& out, const std::string& path, std::string& error) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return Fail(error, Mismatch(path, "a boolean", v));
    out = v.get<bool>();
  } else if constexpr (std::is_same_v<T, int>) {
    if (!v.is_number_integer()) return Fail(error, Mismatch(path, "an integer", v));
    // Unsigned values above INT64_MAX only fit the unsigned accessor; both are checked
    // against the 32-bit range before narrowing.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return Fail(error, "\"" + path + "\": integer out of 32-bit range");
      out = static_cast<int>(u);
    } else {
      const auto i = v.get<std::int64_t>();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        return Fail(error, "\"" + path + "\": integer out of 32-bit range");
      out = static_cast<int>(i);
    }
  } else if constexpr (std::is_same_v<T, float>) {
    if (!v.is_number()) return Fail(error, Mismatch(path, "a number", v));
    out = v.get<float>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return Fail(error, Mismatch(path, "a string", v));
    out = v.get<std::string>();
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return Fail(error, Mismatch(path, "an array", v));
    T items;
    items.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      typename T::value_type item{};
      const auto& element = v[i];
      if (!element.is_null() && !ReadValue(element, item, path + "[" + std::to_string(i) + "]", error)) return false;
      items.push_back(std::move(item));
    }
    out = std::move(items);
  } else if constexpr (Record<T>) {
    return ReadObject(v, out, path, error);
  } else {
    static_assert(Record<T>, "unsupported member type in a JSON field table");
  }
  return true;
}

template <class R, class M>
bool ReadField(const nlohmann::json& object, const FieldSpec<R, M>& field, R& out, const std::string& prefix,
               std::string& error) {
  const auto it = object.find(field.key);
  if (it == object.end() || it->is_null()) return true;  // absent: keep the default
  const std::string path = prefix.empty() ? std::string(field.key) : prefix + "." + std::string(field.key);
  if constexpr (std::is_same_v<M, std::string>) {
    if (field.anyScalarAsText && (it->is_boolean() || it->is_number())) {
      out.*field.member = it->dump();
      return true;
    }
  }
  return ReadValue(*it, out.*field.member, path, error);
}

template <Record R>
bool ReadObject(const nlohmann::json& v, R& out, const std::string& path, std::string& error) {
  if (!v.is_object()) {
    error = path.empty() ? "expected a JSON object, got " + TypeName(v) : Mismatch(path, "an object", v);
    return false;
  }
  return std::apply([&](const auto&... fields) { return (ReadField(v, fields, out, path, error) && ...); },
                    R::JsonFields());
}

}  // namespace detail

/// Fills `out` from an already parsed JSON object. On failure returns false with `error` set;
/// `out` may then hold some fields already read.
template <Record R>
bool ReadJsonValue(const nlohmann::json& value, R& out, std::string& error) {
  return detail::ReadObject(value, out, std::string(), error);
}

/// Parses `text` as one JSON object and fills `out` by the record's field table. Malformed
/// text or a value of the wrong type gives false with `error` set (the parser's message for
/// malformed text); `out` is left unchanged then.
template <Record R>
bool ReadJsonRecord(std::string_view text, R& out, std::string& error) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  R record{};
  if (!ReadJsonValue(parsed, record, error)) return false;
  out = std::move(record);
  return true;
}

/// `text` as a quoted JSON string: quotes and backslashes escaped, control characters as the
/// short escapes (\n, \t, ...) or \u00XX. Bytes that are not valid UTF-8 become U+FFFD, so the
/// result is always valid JSON.
inline std::string Quote(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// `text` escaped for use inside a JSON string, without the surrounding quotes.
inline std::string Escape(std::string_view text) {
  std::string quoted = Quote(text);
  return quoted.substr(1, quoted.size() - 2);
}

/// One key and its text value of a request body.
using StringMember = std::pair<std::string_view, std::string_view>;

/// A JSON object of string values with the keys in the given order and no spaces, e.g.
/// {"device_id":"abc","game_mode":"bot_match"}. Every key and value is escaped.
inline std::string StringObject(std::initializer_list<StringMember> members) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) out += ',';
    first = false;
    out += Quote(key);
    out += ':';
    out += Quote(value);
  }
  out += '}';
  return out;
}

}  // namespace zf::json
