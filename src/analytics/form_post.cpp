#include "analytics/form_post.h"

#include <memory>

#include "engine/engine.h"

namespace zf {
namespace {

struct Exchange {
  bool done = false;
  HttpResponse response;
};

Routine PostRoutine(std::shared_ptr<Exchange> exchange, std::function<void(const HttpResponse&)> done) {
  auto answered = WaitUntil([exchange] { return exchange->done; });
  co_await answered;
  if (done) done(exchange->response);
}

}  // namespace

bool StartFormPost(Component& owner, std::string url, HttpFields fields,
                   std::function<void(const HttpResponse&)> done) {
  IHttpClient* http = owner.world().services().http;
  if (!http) return false;
  auto exchange = std::make_shared<Exchange>();
  // The callback only fills the shared record: if the routine was dropped meanwhile, the
  // answer is released with it and nobody hears of it.
  http->PostForm(url, fields, [exchange](const HttpResponse& response) {
    exchange->response = response;
    exchange->done = true;
  });
  owner.StartRoutine(PostRoutine(exchange, std::move(done)));
  return true;
}

}  // namespace zf
