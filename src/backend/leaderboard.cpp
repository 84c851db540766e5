/*
 * Requests the goals ranking whenever the view is enabled and turns the answer into rows, in one
 * of two layouts chosen by the user's position. contentView ties the steps together: old rows are
 * cleared from the layout it still names, then it is switched, and building and scrolling use the
 * new value. The scroll runs as a routine that waits first, so it takes effect after the response
 * has been handled.
 */
#include "backend/leaderboard.h"

#include "backend/account_controller.h"
#include "backend/api_service.h"
#include "engine/ui.h"
#include "platform/resources.h"

namespace zf {

namespace {
// A missing child or text component is skipped, so a template without one of these fields still
// gives a row.
void SetChildText(GameObject& row, std::string_view child, const std::string& text) {
  if (GameObject* o = row.FindChild(child))
    if (auto* t = o->GetComponent<Text>()) t->text = text;
}
}  // namespace

void Leaderboard::LoadLeaderboardData() {
  // Without an account controller the request still goes out, with an empty session.
  const std::string session = accountController ? accountController->session : std::string();
  APIService::Instance(world()).MakeRequest(
      api::GET_GOALS_LEADERBOARD,
      [self = Ref<Leaderboard>(this)](std::optional<LeaderboardResult> data, const std::string& error) {
        if (self) self->OnLeaderboardResponse(data, error);
      },
      api::GoalsLeaderboardBody(session));
}

void Leaderboard::ClearMapList() {
  GameObject* holder = contentHolder[contentView].get();
  if (!holder) return;
  for (GameObject* row : holder->children()) world().Destroy(row);
}

void Leaderboard::OnLeaderboardResponse(const std::optional<LeaderboardResult>& data, const std::string& error) {
  if (!data) {
    Log::Error("Failed to get leaderboard data: " + error);
    return;
  }
  if (!data->success) {
    Log::Error("Failed to get leaderboard data");
    return;
  }
  Log::Info("Received leaderboard data" + std::to_string(data->leaderboard.size()));
  // Clearing waits for a usable answer, so a failed request keeps the old rows. It must also come
  // before contentView changes, or rows would stay behind in the layout being left.
  ClearMapList();

  AccountController* account = accountController.get();
  // The profile's rank is the one the list just gave, so the two never disagree.
  if (account && data->my_position > 0) account->rank = data->my_position;
  // Position 100 still uses the list layout and 101 is the first to get the separate row. A
  // position of 0 or less leaves the rank alone and also uses the list layout.
  if (data->my_position > TOP_LIST_SIZE) {
    if (greaterThan100Entity) greaterThan100Entity->SetActive(true);
    if (lessThan100Entity) lessThan100Entity->SetActive(false);
    contentView = 1;
    if (GameObject* own = yourRankEntity.get()) {
      own->SetActive(true);
      SetChildText(*own, "Rank", std::to_string(data->my_position));
      SetChildText(*own, "Username", account ? account->username : std::string());
      SetChildText(*own, "Goals", std::to_string(account ? account->goals : 0));
      SetChildText(*own, "GamesPlayed", std::to_string(account ? account->games_played : 0));
    }
  } else {
    if (greaterThan100Entity) greaterThan100Entity->SetActive(false);
    if (lessThan100Entity) lessThan100Entity->SetActive(true);
    contentView = 0;
    if (yourRankEntity) yourRankEntity->SetActive(false);
  }

  // Stays -1 when no row in the answer is marked as the user's.
  int playerIndex = -1;
  GameObject* holder = contentHolder[contentView].get();
  IResources* resources = world().services().resources;
  for (size_t i = 0; i < data->leaderboard.size() && holder && itemEntity; ++i) {
    const LeaderboardPlayer& player = data->leaderboard[i];
    GameObject& row = world().Instantiate(itemEntity, holder);
    row.SetActive(true);
    if (auto* rt = row.GetComponent<RectTransform>()) rt->sizeDelta.y = ROW_HEIGHT;
    // The colours go by rank, not by index: index 0 is rank 1 and takes the odd colour.
    Color background = i % 2 == 0 ? oddItemColor : evenItemColor;
    if (player.is_me) {
      background = playerItemColor;
      playerIndex = static_cast<int>(i);
    }
    if (GameObject* bg = row.FindChild("Background"))
      if (auto* image = bg->GetComponent<Image>()) image->color = background;
    // The rank shown is the place in the answer, so the rows depend on the order in which the
    // backend sends them.
    SetChildText(row, "Rank", std::to_string(i + 1));
    SetChildText(row, "Username", player.username);
    SetChildText(row, "Goals", std::to_string(player.goals));
    SetChildText(row, "GamesPlayed", std::to_string(player.games_played));
    if (GameObject* country = row.FindChild("Country"))
      if (auto* image = country->GetComponent<Image>()) {
        Picture flag = resources ? resources->LoadPicture(std::string(FLAG_PATH) + player.country) : Picture{};
        image->pixels = std::move(flag.rgba);
        image->pixelWidth = flag.width;
        image->pixelHeight = flag.height;
        if (!flag.empty())
          if (auto* rt = country->GetComponent<RectTransform>())
            rt->sizeDelta = Vector2(static_cast<float>(flag.width), static_cast<float>(flag.height));
      }
  }

  const bool haveScrollViews = scrollRect[0] && scrollRect[1];
  // The target is the row above the user's. For index 10 of 100 rows it is 9, and the scroll
  // position becomes 1 - 9 / 100 = 0.91. Without a user row, or with either scroll view unset,
  // target 0 gives position 1.
  const int target = playerIndex >= 0 && haveScrollViews ? playerIndex - 1 : 0;
  StartRoutine(ScrollToPlayerPosition(target, static_cast<int>(data->leaderboard.size())));
}

Routine Leaderboard::ScrollToPlayerPosition(int playerItemIndex, int totalItems) {
  co_await WaitSeconds(scrollDelay);
  // An empty list keeps its position: there is no row to scroll to.
  if (totalItems <= 0) co_return;
  // contentView is read after the wait, so the scroll goes to the layout in use at that moment.
  if (ScrollRect* scroll = scrollRect[contentView].get())
    scroll->normalizedPosition.y = 1.0f - static_cast<float>(playerItemIndex) / static_cast<float>(totalItems);
}

}  // namespace zf
