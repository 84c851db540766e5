#pragma once
// Writing the backend's response records as JSON, by the same field tables the game reads them
// with, so that the wire format is declared once for the game and the service. The game only
// reads; the backend service writes.

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/json.h"

namespace zf::json {

namespace detail {

template <class T>
nlohmann::json WriteValue(const T& value);

template <Record R>
nlohmann::json WriteObject(const R& record) {
  nlohmann::json object = nlohmann::json::object();
  std::apply(
      [&](const auto&... fields) {
        (
            [&](const auto& field) {
              const auto& member = record.*field.member;
              using M = std::decay_t<decltype(member)>;
              if constexpr (std::is_same_v<M, std::string>) {
                // A loose text field carries a flag; it goes out as the boolean it spells.
                if (field.anyScalarAsText && (member == "true" || member == "false")) {
                  object[std::string(field.key)] = member == "true";
                  return;
                }
              }
              object[std::string(field.key)] = WriteValue(member);
            }(fields),
            ...);
      },
      R::JsonFields());
  return object;
}

template <class T>
nlohmann::json WriteValue(const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::string>) {
    return nlohmann::json(value);
  } else if constexpr (std::is_same_v<T, float>) {
    // Three decimals are all a progress bar shows; the float's binary tail would only add noise.
    return nlohmann::json(std::round(static_cast<double>(value) * 1000.0) / 1000.0);
  } else if constexpr (IsVector<T>::value) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : value) array.push_back(WriteValue(item));
    return array;
  } else {
    static_assert(Record<T>, "unsupported member type in a JSON field table");
    return WriteObject(value);
  }
}

}  // namespace detail

/// `record` as a JSON object with one key per entry of its field table.
template <Record R>
nlohmann::json ToJson(const R& record) {
  return detail::WriteObject(record);
}

/// `record` as JSON text; text that is not valid UTF-8 is replaced, never thrown on.
template <Record R>
std::string WriteJsonRecord(const R& record) {
  return ToJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zf::json
