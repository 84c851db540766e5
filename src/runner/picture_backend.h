#pragma once
// A sample account for the screenshot mode's account views (closet, leaderboard, profile):
// the pictures must not depend on a reachable backend, so every request the game sends is
// answered here with a fixed, plausible record.

#include <memory>
#include <string>

namespace zf {

class FakeHttpClient;
class IHttpClient;

class PictureBackend {
 public:
  PictureBackend();
  ~PictureBackend();
  /// The client to put into the world's services.
  IHttpClient& client();
  /// Answers every request that waits, then delivers the answers (call once per frame,
  /// before the world's frame).
  void Poll();
  /// The sample answer of a route for a request body.
  static std::string AnswerFor(const std::string& route, const std::string& body);

 private:
  std::unique_ptr<FakeHttpClient> http_;
};

}  // namespace zf
