#pragma once
// Text helpers shared by the HTTP clients.

#include <string>
#include <string_view>

#include "platform/http.h"

namespace zf {

/// The fields as an application/x-www-form-urlencoded body: "name=value" pairs joined by '&',
/// letters, digits and "*-._" kept, a space as '+', every other byte as %XX.
std::string FormUrlEncode(const HttpFields& fields);

/// The error text of an answer whose status is not 2xx: the server's status line as it sent it
/// ("HTTP/1.1 500 Internal Server Error"), or "HTTP 500" when there is none.
std::string HttpStatusError(int status, std::string_view statusLine = {});

/// True when the two texts are equal ignoring ASCII case, as header names compare.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace zf
