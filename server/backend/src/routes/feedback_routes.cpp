// The feedback route: one to five stars and a text of bounded length.

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

HttpReply Backend::Feedback(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string starsText = in.Text("stars", 12);
  // Read without a byte bound first: the bound that matters is in characters.
  const std::string text = in.Text("feedback", settings_.maxBodyBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  int stars = 0;
  if (starsText.size() == 1 && starsText[0] >= '1' && starsText[0] <= '5') stars = starsText[0] - '0';
  if (!stars) return RecordRefusal(FeedbackResponse{}, "Choose one to five stars.");
  if (Utf8Length(text) > settings_.maxFeedbackChars)
    return RecordRefusal(FeedbackResponse{},
                         "Your feedback can be at most " + std::to_string(settings_.maxFeedbackChars) + " characters.");
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(FeedbackResponse{}, kNoAccount);
  c->Query("INSERT INTO feedback (account_id, stars, text, created_at) VALUES ($1, $2, $3, $4)",
           {account->id, stars, text, Now()});
  tx.Commit();
  return RecordReply(FeedbackResponse{true, "Thank you for your feedback!"});
}

}  // namespace zf::server
