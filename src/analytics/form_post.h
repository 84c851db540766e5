#pragma once
// One URL-encoded form post run as a routine of the component that starts it: the routine
// waits for the exchange and then hands the answer to `done`. When the owner is destroyed or
// its object deactivated first, the routine is dropped and `done` never runs.

#include <functional>
#include <string>

#include "platform/http.h"

namespace zf {

class Component;

/// Starts the post under `owner`. Without an HTTP client nothing is sent and false is returned.
bool StartFormPost(Component& owner, std::string url, HttpFields fields, std::function<void(const HttpResponse&)> done);

}  // namespace zf
