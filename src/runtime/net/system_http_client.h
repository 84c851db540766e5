#pragma once
// The platform's own HTTP client: libcurl on a desktop, the browser's fetch in the browser build.

#include <memory>

#include "platform/http.h"

namespace zf {

std::unique_ptr<IHttpClient> MakeSystemHttpClient();

}  // namespace zf
