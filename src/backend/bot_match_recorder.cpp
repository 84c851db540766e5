#include "backend/bot_match_recorder.h"

#include "backend/account_controller.h"
#include "backend/api_service.h"
#include "engine/ui.h"
#include "platform/device.h"
#include "rules/match_events.h"
#include "rules/team_player.h"

namespace zf {

namespace {
// Both bot-match calls report a failure the same way; an empty answer has no error text.
void LogMatchDetailsError(const std::string& error) {
  Log::Error("Error getting match details: " + (error.empty() ? std::string("empty answer") : error));
}

void SetText(const Ref<Text>& text, const std::string& value) {
  if (text) text->text = value;
}
}  // namespace

void BotMatchRecorder::OnEnable() {
  if (!matchEvents) matchEvents = gameObject().GetComponent<MatchEvents>();
  if (!matchEvents) {
    Log::Warning("BotMatchRecorder: no match events to listen to, bot matches are not recorded");
    return;
  }
  listening_ = matchEvents;
  subscription_ = matchEvents->Subscribe([self = Ref<BotMatchRecorder>(this)](const MatchEvent& e) {
    if (self) self->OnMatchEvent(e);
  });
}

void BotMatchRecorder::OnDisable() {
  if (listening_) listening_->Unsubscribe(subscription_);
  listening_.reset();
}

void BotMatchRecorder::OnMatchEvent(const MatchEvent& e) {
  if (e.online) return;
  if (e.kind == MatchEventKind::MatchStarted) StartBotMatch();
  if (e.kind == MatchEventKind::Result) EndBotMatch(e.redScore, e.blueScore);
}

// The menu view's account controller; the game view is built without it, so it is found once
// and kept.
AccountController* BotMatchRecorder::Account() {
  if (!accountController) {
    if (AccountController* found = world().FindObjectOfType<AccountController>(true)) accountController = *found;
  }
  return accountController.get();
}

std::string BotMatchRecorder::DeviceId() const {
  IDeviceInfo* device = world().services().device;
  return device ? device->deviceUniqueIdentifier() : std::string();
}

void BotMatchRecorder::StartBotMatch() {
  // A new match must never close under the id of the previous one when its opening call fails.
  matchId.clear();
  endWaiting_.reset();
  startPending_ = true;
  const uint64_t serial = ++startSerial_;
  APIService::Instance(world()).MakeRequest(
      api::START_BOT_MATCH,
      [self = Ref<BotMatchRecorder>(this), serial](std::optional<MatchSession> session, const std::string& error) {
        if (!self || self->startSerial_ != serial) return;
        self->startPending_ = false;
        std::optional<PendingEnd> end;
        end.swap(self->endWaiting_);
        if (!session) {
          LogMatchDetailsError(error);
          // As when the opening failed before the result: the closing goes out without an id.
          if (end) self->SendEnd(end->redScore, end->blueScore, end->goals);
          return;
        }
        Log::Info("Match started: " + session->match_id);
        self->matchId = session->match_id;
        // The match avatar wears what the closet shows.
        if (AccountController* account = self->Account()) account->ApplyEquippedItemsToPlayer();
        if (end) self->SendEnd(end->redScore, end->blueScore, end->goals);
      },
      api::StartBotMatchBody(DeviceId()));
}

void BotMatchRecorder::EndBotMatch(int redScore, int blueScore) {
  const int goals = playerEntity ? playerEntity->goals : 0;
  if (startPending_) {
    endWaiting_ = PendingEnd{redScore, blueScore, goals};
    return;
  }
  SendEnd(redScore, blueScore, goals);
}

void BotMatchRecorder::SendEnd(int redScore, int blueScore, int goals) {
  APIService::Instance(world()).MakeRequest(
      api::END_BOT_MATCH,
      [self = Ref<BotMatchRecorder>(this)](std::optional<MatchResult> result, const std::string& error) {
        if (!self) return;
        if (!result) {
          LogMatchDetailsError(error);
          return;
        }
        Log::Info("Match ended: " + result->match_id);
        self->matchId = result->match_id;
        if (AccountController* account = self->Account()) account->LoadAccountData();
        SetText(self->coinText, std::to_string(result->coins));
        SetText(self->xpText, std::to_string(result->xp));
      },
      api::EndBotMatchBody(DeviceId(), matchId, redScore, blueScore, goals));
}

}  // namespace zf
