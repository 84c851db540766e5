// The account's views: the profile card, the popups of the account and the closet.
#include "scenes/account_views.h"

#include <cmath>

#include "backend/account_controller.h"
#include "backend/closet.h"
#include "backend/leaderboard.h"
#include "backend/menu.h"
#include "backend/rating.h"
#include "engine/animation.h"
#include "match/game_mode_controller.h"
#include "player/overlay_menu.h"
#include "rules/shared_storage.h"
#include "scenes/animation_controllers.h"
#include "scenes/avatar.h"
#include "scenes/scene_kit.h"
#include "ui/focus_order.h"
#include "ui/menu_camera_rig.h"
#include "ui/popup_manager.h"
#include "ui/region_label.h"
#include "ui/rotate.h"
#include "ui/view_controller.h"

namespace zf::scenes {

namespace {
using namespace kit;

const Color kRowText{1.0f, 1.0f, 1.0f, 1.0f};
const Color kFieldColor{0.12f, 0.15f, 0.22f, 1.0f};
const Color kTabColor{0.2f, 0.25f, 0.35f, 1.0f};
const Color kCardColor{0.12f, 0.16f, 0.26f, 0.95f};
const Color kBadgeColor{0.1f, 0.12f, 0.2f, 0.9f};
// Shared by the leaderboard rows, their lists and the lists' content. The column headings in
// LeaderboardPage are placed from half of it, 480, so a new width means moving them too.
constexpr float kRowWidth = 960.0f;

/// A five-pointed star, gold, filled or as an outline, drawn by the game.
StarPicture DrawStar(bool filled) {
  constexpr int kSize = 96;
  constexpr float kPi = 3.14159265f;
  StarPicture star;
  star.width = star.height = kSize;
  // Four bytes a pixel, zeroed, so a pixel the loop below skips stays fully transparent.
  star.pixels.assign(static_cast<size_t>(kSize) * kSize * 4, 0);
  // The ten corners of a star of each outer radius drawn (alternating outer and inner radius),
  // worked out once rather than for every pixel.
  struct Corners {
    float x[10];
    float y[10];
  };
  // Corner i lies at -90 + 36 * i degrees, on the outer radius when i is even and at 0.45 of it
  // when odd. For an outer radius of 0.98, corner 0 is (0, -0.98) and corner 1 lies 0.441 from the
  // centre.
  auto corners = [](float outer) {
    const float inner = outer * 0.45f;
    Corners c{};
    for (int i = 0; i < 10; ++i) {
      const float r = i % 2 ? inner : outer;
      const float a = -kPi / 2 + i * kPi / 5;
      c.x[i] = r * std::cos(a);
      c.y[i] = r * std::sin(a);
    }
    return c;
  };
  const Corners outerStar = corners(0.98f), innerStar = corners(0.72f);
  // Inside test of the star polygon.
  auto inside = [](float x, float y, const Corners& c) {
    // Even-odd rule: a ray from the point towards larger x flips the answer at each edge it
    // crosses, so an odd number of crossings means inside. This works for the star's notches,
    // where a test for convex shapes would fail.
    bool in = false;
    // j trails i by one and starts at 9, so the first edge joins the last corner to the first and
    // closes the star.
    for (int i = 0, j = 9; i < 10; j = i++) {
      const float xi = c.x[i], yi = c.y[i], xj = c.x[j], yj = c.y[j];
      // The first condition holds only when the edge's ends lie on different sides of y. That also
      // makes yj - yi nonzero, so a level edge never reaches the division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      const float x = (px + 0.5f) / kSize * 2.0f - 1.0f, y = (py + 0.5f) / kSize * 2.0f - 1.0f + 0.06f;
      // The outline is the large star minus a smaller one with the same centre (radius 0.72
      // against 0.98), which leaves a gold band with a transparent middle.
      const bool on = filled ? inside(x, y, outerStar) : inside(x, y, outerStar) && !inside(x, y, innerStar);
      if (!on) continue;
      // Rows follow one another in memory: column 2 of row 1 starts at byte (1 * 96 + 2) * 4 =
      // 392. The index is widened to size_t before it is multiplied.
      uint8_t* p = &star.pixels[(static_cast<size_t>(py) * kSize + px) * 4];
      p[0] = 255, p[1] = 200, p[2] = 40, p[3] = 255;
    }
  return star;
}

/// A one-line (or boxed) text input on a panel.
InputField& TextBox(World& world, GameObject& parent, const std::string& name, const std::string& placeholder,
                    Vector2 anchor, Vector2 pos, Vector2 size, int limit) {
  // The input field is added to the box's own object, so the box is both its background and the
  // object reached through the returned field.
  Image& box = Panel(world, parent, name, anchor, pos, size, kFieldColor, 16);
  auto& field = box.gameObject().AddComponent<InputField>();
  field.placeholder = placeholder;
  field.characterLimit = limit;
  return field;
}

/// A page of the popup frame: stretched over the frame's page area, hidden until shown.
GameObject& Page(World& world, GameObject& pages, const std::string& name) {
  GameObject& page = Stretch(world, pages, name);
  // Switched off before the callers add their components, which therefore land on an inactive
  // object and can be given their references before they wake.
  page.SetActive(false);
  return page;
}

/// The leaderboard row: background, rank, name, goals, games played and the flag.
Template LeaderboardRowTemplate() {
  // The builder captures nothing, so the template can be made afresh wherever it is needed:
  // LeaderboardPage uses it for the list rows and again for the player's own row. The name
  // "Background" must stay, because that page looks it up to recolour it.
  return Template{"LeaderboardRow", [](GameObject& root) {
                    World& w = root.world();
                    root.AddComponent<RectTransform>().Set(kTop, kTop, {0.5f, 1.0f}, {0, 0}, {kRowWidth, 90});
                    // The background is 84 high in a row of 90, which leaves 3 units free above
                    // and below. Neither it nor the flag takes presses.
                    Image& bg = Panel(w, root, "Background", kCenter, {0, 0}, {kRowWidth, 84}, colors::kPanel, 12);
                    bg.raycastTarget = false;
                    Label(w, root, "Rank", "", kLeft, {60, 0}, {100, 80}, 36, kRowText, true);
                    Image& flag = Panel(w, root, "Country", kLeft, {160, 0}, {60, 40}, colors::kWhite);
                    flag.raycastTarget = false;
                    Label(w, root, "Username", "", kLeft, {440, 0}, {420, 80}, 36, kRowText, false, TextAlign::Left);
                    Label(w, root, "Goals", "", kRight, {-230, 0}, {140, 80}, 36, colors::kAccent, true);
                    Label(w, root, "GamesPlayed", "", kRight, {-80, 0}, {140, 80}, 32, kRowText);
                  }};
}

/// A closet card: "Content" (image and button) with the item's name and thumbnail.
Template ClosetCardTemplate() {
  return Template{
      "ClosetCard", [](GameObject& root) {
        World& w = root.world();
        root.AddComponent<RectTransform>().Set(kTop, kTop, {0.5f, 1.0f}, {0, 0}, {210, 250});
        // CardGrid finds this child by the name "Content" and needs both its Image and its Button:
        // the button's state decides the image's colour. The colour given here lasts until the
        // grid's first LateUpdate.
        Image& content = Panel(w, root, "Content", kCenter, {0, 0}, {196, 236}, kCardColor, 20);
        content.gameObject().AddComponent<Button>();
        Image& icon = Panel(w, content.gameObject(), "Icon", kTop, {0, -88}, {150, 150}, Color(1, 1, 1, 0.9f), 16);
        icon.sprite = "Textures/Thumbnails/Template";
        icon.raycastTarget = false;
        Label(w, content.gameObject(), "ItemName", "", kBottom, {0, 32}, {190, 50}, 28, kRowText, true);
        // Shown on a card whose item needs a higher level: a dark band with the level.
        Image& lock = Panel(w, content.gameObject(), "Lock", kTop, {0, -88}, {150, 56}, Color(0, 0, 0, 0.75f), 12);
        lock.raycastTarget = false;
        Label(w, lock.gameObject(), "Text", "", kCenter, {0, 0}, {150, 56}, 30, colors::kAccent, true);
        lock.gameObject().SetActive(false);
      }};
}

/// Places the cards of a holder in a grid, row by row, and marks the selected card (the one
/// whose button takes no press) with the accent colour.
class CardGrid : public Component {
 public:
  Color cardColor = kCardColor;
  Color selectedColor{0.85f, 0.62f, 0.12f, 0.95f};
  // The cells are 5 units wider and higher than the 210 by 250 card of ClosetCardTemplate, which
  // keeps neighbours apart. A larger card needs larger cells.
  float cellWidth = 215.0f;
  float cellHeight = 255.0f;
  int columns = 3;

 protected:
  // The places are worked out afresh on each LateUpdate, so whoever adds, removes or hides cards
  // need not tell the grid.
  void LateUpdate() override {
    int i = 0;
    for (GameObject* card : gameObject().children()) {
      // A hidden card takes no cell: the counter does not advance, and the next active card closes
      // the gap.
      if (!card->activeSelf()) continue;
      if (auto* rt = card->GetComponent<RectTransform>()) {
        // Columns are centred on the holder: with three of them, x is -215, 0 and 215. The fifth
        // active card has i = 4, so it lands in the middle column of the second row, at (0, -255).
        // The column count must not be zero.
        const float x = (static_cast<float>(i % columns) - (columns - 1) * 0.5f) * cellWidth;
        rt->anchoredPosition = {x, -static_cast<float>(i / columns) * cellHeight};
      }
      // A card that lacks the child, its image or its button keeps its colour but still uses up a
      // cell. For the others the colour is written again on each pass, so a colour set elsewhere
      // does not last.
      if (GameObject* content = card->FindChild("Content"))
        if (auto* image = content->GetComponent<Image>())
          if (auto* button = content->GetComponent<Button>())
            image->color = button->interactable ? cardColor : selectedColor;
      ++i;
    }
  }
};

/// The profile card of the menu: name, level and experience, coins, rank badge, region and
/// today's games; returns the menu component wired to it.
Menu& ProfileCard(World& world, const AccountViewContext& ctx, AccountController& account) {
  Image& card = Panel(world, *ctx.menuCanvas, "Profile", kLeft, {330, 60}, {520, 470}, colors::kPanel, 30);
  card.raycastTarget = false;
  GameObject& c = card.gameObject();

  // The menu component lives on its own object, wired before it wakes.
  GameObject& holder = world.CreateObject("AccountMenu", ctx.menuCanvas);
  // It stays off when this function returns: BuildAccountViews switches it on as its last step,
  // after the other views are built and the account's object is active.
  holder.SetActive(false);
  Menu& menu = holder.AddComponent<Menu>();
  menu.accountController = account;
  menu.popupManager = ctx.popups;

  // Between the Profile and Edit buttons; a long name is drawn smaller to fit.
  menu.usernameText = Label(world, c, "Username", "", kTop, {0, -60}, {270, 70}, 46, colors::kWhite, true);
  // No press is attached here. BuildAccountViews finds this button by the path
  // "Profile/EditNameButton" and adds the rename popup to it, so the names of the card and the
  // button must stay in step with that path.
  Button& edit =
      ButtonWithLabel(world, c, "EditNameButton", "Edit", kTopRight, {-55, -60}, {90, 56}, colors::kButton, 28);
  menu.editButton = edit.gameObject();
  Label(world, c, "LevelCaption", "Level", kTop, {-200, -135}, {110, 50}, 30, colors::kAccent, false);
  menu.levelText = Label(world, c, "Level", "1", kTop, {-125, -135}, {60, 50}, 36, colors::kAccent, true);
  menu.xpSlider = Bar(world, c, "ExperienceBar", kTop, {95, -125}, {300, 22}, Color(0.5f, 0.9f, 1, 1));
  // The bar starts empty without telling its listeners, as this is a starting value and not a
  // change.
  menu.xpSlider->SetValueWithoutNotify(0.0f);
  menu.xpDisplayText = Label(world, c, "Experience", "", kTop, {95, -157}, {300, 34}, 24);
  menu.coinsText = Label(world, c, "Coins", "0 coins", kTop, {-110, -225}, {240, 50}, 34, colors::kAccent, false);

  Image& badge = Panel(world, c, "RankBadge", kTop, {130, -225}, {170, 60}, kBadgeColor, 30);
  badge.raycastTarget = false;
  Image& triangle = Panel(world, badge.gameObject(), "Triangle", kLeft, {32, 0}, {34, 34}, RANK_BETTER_COLOR);
  triangle.sprite = "Arrow";
  triangle.raycastTarget = false;
  menu.rankTriangleObject = triangle;
  menu.rankTextObject =
      Label(world, badge.gameObject(), "Rank", "", kCenter, {20, 0}, {110, 60}, 32, colors::kWhite, true);
  menu.rankObject = badge.gameObject();
  badge.gameObject().SetActive(false);

  menu.gamesPlayedText = Label(world, c, "GamesToday", "0 games today", kTop, {0, -300}, {480, 50}, 32);
  Label(world, c, "RegionCaption", "Region", kTop, {-120, -390}, {150, 60}, 32, colors::kWhite, false);
  // The handler is kept by the button and outlives this call, so it captures its own copy of the
  // reference rather than the context. An empty reference makes the press do nothing.
  Ref<GameModeController> regionRef = ctx.regions;
  Button& region =
      ButtonWithLabel(world, c, "RegionButton", SharedStorage::regions[0], kTop, {60, -390}, {200, 80}, kTabColor, 34);
  region.onClick.AddListener([regionRef] {
    if (!regionRef) return;
    // Steps to the next region and wraps round: with three regions, index 2 becomes (2 + 1) % 3 =
    // 0. The size is cast to int so that the whole sum stays signed.
    regionRef->SetRegionIndex((SharedStorage::regionIndex + 1) % static_cast<int>(SharedStorage::regions.size()));
  });
  // ButtonWithLabel names its label "Text", and both lookups here use the result without a check,
  // so a renamed label would break the build of the card.
  menu.regionText = region.gameObject().FindChild("Text")->GetComponent<Text>();
  // The label follows the region wherever it changes (this button, the stored choice, the
  // backend's suggestion, an invite code's region digit).
  region.gameObject().FindChild("Text")->AddComponent<RegionLabel>().prefix = "";
  menu.versionText =
      Label(world, *ctx.menuCanvas, "Version", "v ", kBottomRight, {-110, 40}, {200, 40}, 26, Color(1, 1, 1, 0.7f));
  return menu;
}

void ProfilePage(World& world, GameObject& pages, AccountController& account, Ref<PopupManager> popups) {
  // The name "Profile" is used in two other places: the card's button passes it to ShowWithCode,
  // and BuildAccountViews looks the page up by it to give the component to the account. Change
  // them together.
  GameObject& page = Page(world, pages, "Profile");
  auto& profile = page.AddComponent<Profile>();
  profile.accountController = account;
  // Each row names the member of Profile that receives its value label, so a new statistic needs
  // one line in the table and no further wiring.
  struct Row {
    const char* caption;
    const char* name;
    Ref<Text> Profile::*field;
  };
  const Row rows[] = {{"Name", "ProfileUsername", &Profile::usernameText},
                      {"Level", "ProfileLevel", &Profile::levelText},
                      {"Goals", "ProfileGoals", &Profile::goalsText},
                      {"Assists", "ProfileAssists", &Profile::assistsText},
                      {"Time played", "ProfileTime", &Profile::gameTimeText},
                      {"Games played", "ProfileGames", &Profile::gamesPlayedText},
                      {"Games won", "ProfileWins", &Profile::gamesWonText},
                      {"Rank", "ProfileRank", &Profile::rankText},
                      {"Coins", "ProfileCoins", &Profile::tokenText}};
  // Rows go down 56 units at a time: the first is at -150 and the ninth at -150 - 8 * 56 = -598.
  // More rows move towards the rename button at the foot of the page.
  float y = -150.0f;
  for (const Row& row : rows) {
    Label(world, page, std::string(row.name) + "Caption", row.caption, kTop, {-220, y}, {360, 52}, 34,
          Color(1, 1, 1, 0.75f), false, TextAlign::Left);
    // Writes through the pointer to member: the "Level" row, for example, sets profile.levelText.
    // The dash stands there until a value is written.
    profile.*row.field =
        Label(world, page, row.name, "-", kTop, {200, y}, {420, 52}, 36, colors::kWhite, true, TextAlign::Left);
    y -= 56.0f;
  }
  Button& rename = ButtonWithLabel(world, page, "ProfileChangeNameButton", "Change name", kBottom, {0, 50}, {360, 80},
                                   colors::kButton, 34);
  rename.onClick.AddListener([popups] {
    if (popups) popups->ShowWithCode(std::string(Menu::CHANGE_USERNAME_POPUP), true);
  });
  profile.changeUsernameButton = rename.gameObject();
}

void ChangeUsernamePage(World& world, const AccountViewContext& ctx, AccountController& account, Menu& menu) {
  // The page is named with the same constant that the two rename buttons pass to ShowWithCode,
  // here and on the profile page.
  GameObject& page = Page(world, *ctx.popupPages, std::string(Menu::CHANGE_USERNAME_POPUP));
  auto& dialog = page.AddComponent<ChangeUsername>();
  dialog.popupManager = ctx.popups;
  dialog.accountController = account;
  dialog.menu = menu;
  dialog.overlay = ctx.overlay;
  Text& alert = Label(world, page, "Alert", "", kTop, {0, -160}, {960, 60}, 34, colors::kAccent, true);
  // The dialog gets the alert twice, as the text to write and as the object that can be shown or
  // hidden.
  dialog.alertText = alert;
  dialog.alertTextObject = alert.gameObject();
  Label(world, page, "Prompt", "Choose the name the others will see", kTop, {0, -240}, {960, 50}, 32);
  // The box takes its limit from the dialog's own constant, so the length that can be typed and
  // the dialog's maximum cannot drift apart.
  InputField& input =
      TextBox(world, page, "UsernameInput", "Your name", kTop, {0, -330}, {700, 90}, ChangeUsername::MAX_NAME_LENGTH);
  dialog.usernameInput = input;
  // The button keeps its handler after this function has returned, when the local reference is
  // gone, so the handler holds a checked Ref instead.
  Ref<ChangeUsername> dialogRef = dialog;
  Button& save =
      ButtonWithLabel(world, page, "ConfirmUsernameButton", "Save", kTop, {0, -460}, {320, 90}, colors::kButton, 40);
  save.onClick.AddListener([dialogRef] {
    if (dialogRef) dialogRef->ChangeUsernameButtonClick();
  });
  dialog.confirmButton = save;
}

void RatingPages(World& world, const AccountViewContext& ctx) {
  // The feedback page is built before the rating page because the rating component is given a
  // reference to the feedback component.
  GameObject& feedbackPage = Page(world, *ctx.popupPages, std::string(Feedback::FEEDBACK_POPUP));
  Label(world, feedbackPage, "FeedbackPrompt", "What should we make better?", kTop, {0, -160}, {960, 60}, 36);
  InputField& box = TextBox(world, feedbackPage, "FeedbackInput", "Your thoughts", kTop, {0, -300}, {880, 180}, 500);
  Button& send = ButtonWithLabel(world, feedbackPage, "SendFeedbackButton", "Send", kTop, {0, -480}, {320, 90},
                                 colors::kButton, 40);
  auto& feedback = feedbackPage.AddComponent<Feedback>();
  feedback.popupManager = ctx.popups;
  feedback.feedbackText = box;
  feedback.sendButton = send;

  GameObject& ratingPage = Page(world, *ctx.popupPages, std::string(Menu::RATING_POPUP));
  Label(world, ratingPage, "RatingPrompt", "How do you like the game?", kTop, {0, -170}, {960, 60}, 40, colors::kWhite,
        true);
  // The rate button first: the rating component registers its press when it wakes.
  Button& rate =
      ButtonWithLabel(world, ratingPage, "RateButton", "Rate", kTop, {0, -470}, {320, 90}, colors::kButton, 40);
  // Filled in order, so star k sits at index k - 1 in both lists. The images go to the rating
  // component; the plain button pointers serve only this function, to attach the presses once that
  // component exists.
  std::vector<Ref<Image>> stars;
  std::vector<Button*> starButtons;
  for (int k = 1; k <= Rate::MAX_STARS; ++k) {
    // Stars stand 170 apart from -340: the first is at -340, the third at 0 and a fifth at 340, so
    // the row is centred for five. Another MAX_STARS needs a new starting point.
    Image& star = Panel(world, ratingPage, "Star" + std::to_string(k), kTop, {-340.0f + 170.0f * (k - 1), -310},
                        {130, 130}, colors::kWhite);
    stars.emplace_back(star);
    starButtons.push_back(&star.gameObject().AddComponent<Button>());
  }
  auto& rating = ratingPage.AddComponent<Rate>();
  rating.popupManager = ctx.popups;
  rating.feedback = feedback;
  rating.stars = stars;
  rating.rateButton = rate;
  // Both pictures are drawn once here and kept by the component, which spares a pixel-by-pixel
  // drawing for each star.
  rating.starOutline = DrawStar(false);
  rating.starFill = DrawStar(true);
  Ref<Rate> rateRef = rating;
  // A second loop, because the handlers need the finished rating component. k is captured by value
  // and counts from 1, so the first star calls SetStars(1).
  for (int k = 1; k <= Rate::MAX_STARS; ++k)
    starButtons[k - 1]->onClick.AddListener([rateRef, k] {
      if (rateRef) rateRef->SetStars(k);
    });

  GameObject& updatePage = Page(world, *ctx.popupPages, std::string(Menu::UPDATE_POPUP));
  Label(world, updatePage, "UpdatePrompt", "A new version is out", kTop, {0, -170}, {960, 60}, 40, colors::kWhite,
        true);
  auto& update = updatePage.AddComponent<UpdateUI>();
  update.yourVersionText = Label(world, updatePage, "YourVersion", "", kTop, {0, -270}, {960, 50}, 34);
  update.latestVersionText =
      Label(world, updatePage, "LatestVersion", "", kTop, {0, -330}, {960, 50}, 34, colors::kAccent, true);
  update.updateButton =
      ButtonWithLabel(world, updatePage, "UpdateButton", "Update", kTop, {0, -460}, {320, 90}, colors::kButton, 40);
}

/// A scroll view with a content holder whose rows stack from the top.
std::pair<ScrollRect*, GameObject*> ScrollList(World& world, GameObject& parent, const std::string& name, Vector2 pos,
                                               Vector2 size) {
  // The view and its content both have their pivot at the top edge, so a position gives the top of
  // the list and a taller content grows downwards.
  GameObject& view = Rect(world, parent, name, kTop, pos, size, {0.5f, 1.0f});
  auto& viewImage = view.AddComponent<Image>();
  viewImage.color = Color(0, 0, 0, 0.2f);
  auto& scroll = view.AddComponent<ScrollRect>();
  // The content starts as tall as the view and nothing here makes it grow. The caller has to add a
  // ScrollContentFit for the returned scroll view, as LeaderboardPage does for both of its lists.
  GameObject& content = Rect(world, view, "Content", kTop, {0, 0}, {kRowWidth, size.y}, {0.5f, 1.0f});
  auto& layout = content.AddComponent<VerticalLayoutGroup>();
  layout.spacing = 6.0f;
  scroll.content = content;
  return {&scroll, &content};
}

/// Dims the views behind an open popup and takes their presses, so that a popup that cannot
/// be closed (the rename) cannot be stepped around either.
class PopupBackdrop : public Component {
 public:
  ObjectRef frame;
  ObjectRef backdrop;

 protected:
  void LateUpdate() override {
    // The states are compared first, so SetActive is called only when the popup frame has opened
    // or closed. If either object is missing, nothing happens.
    if (frame && backdrop && backdrop->activeSelf() != frame->activeSelf()) backdrop->SetActive(frame->activeSelf());
  }
};

/// Keeps a list's content tall enough for its rows and placed by its scroll position.
class ScrollContentFit : public Component {
 public:
  Ref<ScrollRect> scroll;
  // A row's height of 90 in LeaderboardRowTemplate plus the spacing of 6 set in ScrollList. If
  // either changes, this must follow, or the end of a long list is cut off or followed by empty
  // space.
  float rowPitch = 96.0f;

 protected:
  void LateUpdate() override {
    ScrollRect* s = scroll.get();
    if (!s || !s->content) return;
    auto* view = s->gameObject().GetComponent<RectTransform>();
    auto* content = s->content->GetComponent<RectTransform>();
    if (!view || !content) return;
    int rows = 0;
    // Hidden rows are not counted, so rows that are kept but switched off add no empty space at
    // the end.
    for (GameObject* row : s->content->children())
      if (row->activeSelf()) ++rows;
    // Ten rows in a view of 500 need 960. Three rows need only 288, so the content keeps the
    // view's 500 and there is nothing to scroll.
    const float full = std::max(view->sizeDelta.y, rows * rowPitch);
    content->sizeDelta.y = full;
    const float travel = full - view->sizeDelta.y;
    // Position 1 is the top and 0 the end. With 960 of content in a view of 500 the travel is 460:
    // position 1 leaves the content at 0, and position 0 lifts it by 460 to show the last rows.
    // The clamp stops a position outside that range from pulling the list past its ends.
    content->anchoredPosition.y = travel * (1.0f - std::clamp(s->normalizedPosition.y, 0.0f, 1.0f));
  }
};

void LeaderboardPage(World& world, const AccountViewContext& ctx, AccountController& account) {
  GameObject& page = Page(world, *ctx.popupPages, std::string(Menu::LEADERBOARD_POPUP));
  // Built inactive so that the first opening, not the build, asks for the list.
  GameObject& holder = world.CreateObject("LeaderboardContent", &page);
  holder.AddComponent<RectTransform>().Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  holder.SetActive(false);
  auto& board = holder.AddComponent<Leaderboard>();
  board.accountController = account;
  board.itemEntity = LeaderboardRowTemplate();

  // Headings are placed from the middle, while the row's labels are placed from its edges. The two
  // must agree: "Goals" is 230 in from the right edge of a 960 row, which is 480 - 230 = 250 here,
  // and "Games" is 480 - 80 = 400.
  auto header = [&](GameObject& parent, float y) {
    Label(world, parent, "HeaderRank", "#", kTop, {-420, y}, {100, 40}, 28, Color(1, 1, 1, 0.6f));
    Label(world, parent, "HeaderName", "Player", kTop, {-120, y}, {400, 40}, 28, Color(1, 1, 1, 0.6f));
    Label(world, parent, "HeaderGoals", "Goals", kTop, {250, y}, {140, 40}, 28, Color(1, 1, 1, 0.6f));
    Label(world, parent, "HeaderGames", "Games", kTop, {400, y}, {140, 40}, 28, Color(1, 1, 1, 0.6f));
  };

  GameObject& top = Stretch(world, holder, "Top100");
  header(top, -130);
  auto [topScroll, topContent] = ScrollList(world, top, "TopList", {0, -160}, {kRowWidth, 500});
  top.AddComponent<ScrollContentFit>().scroll = *topScroll;
  board.lessThan100Entity = top;
  // Index 0 is the top list and index 1 the list beyond it, in scrollRect and contentHolder alike.
  // A scroll view and its content must keep the same index.
  board.scrollRect[0] = *topScroll;
  board.contentHolder[0] = *topContent;

  GameObject& beyond = Stretch(world, holder, "Beyond100");
  header(beyond, -130);
  auto [farScroll, farContent] = ScrollList(world, beyond, "FarList", {0, -160}, {kRowWidth, 400});
  beyond.AddComponent<ScrollContentFit>().scroll = *farScroll;
  // The player's own row comes from the list's template, so its columns line up with the rows
  // above it.
  GameObject& own = world.Instantiate(LeaderboardRowTemplate(), &beyond);
  own.name = "YourRank";
  // The far list starts at -160 and is 400 high, so it ends at -560; the row's top edge lies 20
  // below that. This is why the far list is shorter than the top one.
  own.GetComponent<RectTransform>()->anchoredPosition = {0, -580};
  own.FindChild("Background")->GetComponent<Image>()->color = board.playerItemColor;
  own.SetActive(true);
  board.yourRankEntity = own;
  board.greaterThan100Entity = beyond;
  board.scrollRect[1] = *farScroll;
  board.contentHolder[1] = *farContent;
  // The board starts with the top list showing; the other half is built but hidden.
  beyond.SetActive(false);
  // Switched on only once the board has its references. The page around it is still inactive, so
  // the board goes on sleeping until the popup opens.
  holder.SetActive(true);
}

/// The closet view: tabs, cards, the full-body toggle and the way back, over the menu stage.
void ClosetView(World& world, const AccountViewContext& ctx, AccountController& account) {
  // The camera and the character take the closet's states through their state machines.
  GameObject& cam = *ctx.menuCamera;
  auto& camAnimator = cam.AddComponent<Animator>();
  camAnimator.controller = MenuController();
  auto& rig = cam.AddComponent<MenuCameraRig>();
  rig.animator = camAnimator;
  // Takes the camera's position as it is now for the menu's framing, so the camera must be in its
  // menu place before this function runs.
  rig.menuFraming = {cam.transform().localPosition, {0.75f, 0.95f, 0.0f}};
  // Framings in the stage's coordinates: the character stands at the origin, the cards take
  // the left of the screen, so the camera looks past the character's left.
  const float heights[] = {1.78f, 1.62f, 1.3f, 0.85f, 0.4f, 0.12f};
  // The first point is the camera's place and the second what it looks at. A height of 1.78 gives
  // a camera at (-0.6, 1.88, -2.1) looking at (-0.6, 1.78, 0), slightly downwards. The framings
  // keep the order of the heights.
  for (float h : heights) rig.tabFramings.push_back({{-0.6f, h + 0.1f, -2.1f}, {-0.6f, h, 0.0f}});
  rig.fullBodyFraming = {{-1.2f, 1.05f, -3.9f}, {-1.2f, 0.95f, 0.0f}};

  // The ball beside the character, hidden in the closet.
  GameObject& ball = world.CreateObject("MenuBall", ctx.stage);
  ball.transform().localPosition = {0.75f, 0.22f, -0.5f};
  Mesh(ball, "Ball");

  GameObject& canvas = CanvasRoot(world, "ClosetCanvas", 0);
  GameObject& closetHolder = world.CreateObject("Closet", &canvas);
  closetHolder.SetActive(false);
  auto& closet = closetHolder.AddComponent<Closet>();
  closet.accountController = account;
  closet.menuCameraAnimator = camAnimator;
  // The Animator and the Rotate are looked up, not created, so the character and the turntable
  // must already carry them when the closet is built.
  closet.menuPlayerAnimator = ctx.character->GetComponent<Animator>();
  closet.rotateObject = ctx.turntable->GetComponent<Rotate>();
  closet.characterObject = ctx.character;
  closet.ballObject = ball;

  Image& panel = Panel(world, canvas, "ClosetPanel", kLeft, {400, -20}, {720, 960}, colors::kPanel, 30);
  panel.raycastTarget = true;
  Label(world, panel.gameObject(), "ClosetTitle", "Closet", kTop, {0, -50}, {600, 70}, 54, colors::kAccent, true);
  GameObject& tabRow = Rect(world, panel.gameObject(), "Tabs", kTop, {0, -130}, {700, 70});
  // The pivot is at the top edge because CardGrid places its first row at 0 and later rows below
  // it.
  GameObject& cards = Rect(world, panel.gameObject(), "Cards", kTop, {0, -190}, {640, 700}, {0.5f, 1.0f});
  cards.AddComponent<CardGrid>();

  GameObject& contentObj = world.CreateObject("ClosetContent", &canvas);
  contentObj.SetActive(false);
  auto& content = contentObj.AddComponent<ClosetContent>();
  content.closet = closet;
  content.contentHolder = cards;
  content.uiCardItem = ClosetCardTemplate();
  Ref<ClosetContent> contentRef = content;
  const auto& slots = CosmeticSlots();
  const float tabWidth = 110.0f;
  for (size_t i = 0; i < slots.size(); ++i) {
    // Centres the row of tabs with 4 units between them. With six slots the first is at -2.5 * 114
    // = -285 and the row is 6 * 114 - 4 = 680 wide, which fits the 700 of its holder.
    const float x = (static_cast<float>(i) - (slots.size() - 1) * 0.5f) * (tabWidth + 4.0f);
    Button& tab = ButtonWithLabel(world, tabRow, slots[i], slots[i], kCenter, {x, 0}, {tabWidth, 64}, kTabColor, 24);
    // The slot's name serves as the object's name, the label and the key for SwitchTab. The
    // handler keeps its own copy.
    const std::string name = slots[i];
    tab.onClick.AddListener([contentRef, name] {
      if (contentRef) contentRef->SwitchTab(name);
    });
    // Tabs are stored in the order of CosmeticSlots, so index i means the same slot in both lists.
    content.tabs.emplace_back(tab.gameObject());
  }
  ButtonWithLabel(world, panel.gameObject(), "PreviousTabButton", "<", kBottomLeft, {70, 60}, {90, 80}, kTabColor, 44)
      .onClick.AddListener([contentRef] {
        if (contentRef) contentRef->GoPreviousTab();
      });
  ButtonWithLabel(world, panel.gameObject(), "NextTabButton", ">", kBottomRight, {-70, 60}, {90, 80}, kTabColor, 44)
      .onClick.AddListener([contentRef] {
        if (contentRef) contentRef->GoNextTab();
      });
  Ref<Closet> closetRef = closet;
  ButtonWithLabel(world, panel.gameObject(), "FullBodyButton", "Full body", kBottom, {0, 60}, {260, 80}, kTabColor, 32)
      .onClick.AddListener([closetRef] {
        if (closetRef) closetRef->ToggleFullBodyView();
      });
  // The closet's own message box (the menu's is hidden with the menu): a refused item says why.
  Image& msg = Panel(world, canvas, "ClosetMessageBox", kBottom, {0, 160}, {1000, 140}, colors::kPanel, 24);
  // The component sits on the canvas and not on the box, so hiding the box leaves the component
  // itself active.
  auto& closetMessages = canvas.AddComponent<OverlayMenu>();
  closetMessages.messageEntity = msg.gameObject();
  closetMessages.messageText = Label(world, msg.gameObject(), "Text", "", kCenter, {-60, 0}, {840, 120}, 36);
  Ref<OverlayMenu> closetMessagesRef = closetMessages;
  ButtonWithLabel(world, msg.gameObject(), "OkButton", "OK", kRight, {-70, 0}, {110, 80}, colors::kButton, 36)
      .onClick.AddListener([closetMessagesRef] {
        if (closetMessagesRef) closetMessagesRef->HideMessage();
      });
  msg.gameObject().SetActive(false);
  content.overlay = closetMessages;

  Ref<ViewController> viewsRef = ctx.views;
  ButtonWithLabel(world, canvas, "ClosetBackButton", "Back", kTopRight, {-140, -80}, {220, 90}, colors::kRed, 40)
      .onClick.AddListener([viewsRef] {
        if (viewsRef) viewsRef->SetView(std::string(ViewController::MENU_VIEW));
      });
  // The keys walk the tabs, the cards, the controls under them, then Back.
  auto& order = canvas.AddComponent<FocusOrder>();
  // The order of these paths is the order in which the keys move. A path that finds nothing is
  // skipped silently, so renaming one of these objects takes it out of the keyboard order without
  // an error.
  for (const char* name :
       {"ClosetPanel/Tabs", "ClosetPanel/Cards", "ClosetPanel/PreviousTabButton", "ClosetPanel/FullBodyButton",
        "ClosetPanel/NextTabButton", "ClosetBackButton", "ClosetMessageBox"})
    if (GameObject* part = canvas.FindChild(name)) order.parts.emplace_back(*part);
  // Hidden until the view controller shows the closet: nothing is asked for before that.
  canvas.SetActive(false);
  // The canvas has to be off before these two are switched on. Under an inactive parent they stay
  // asleep until the closet is first shown; in the other order they would wake during the build.
  closetHolder.SetActive(true);
  contentObj.SetActive(true);
  ctx.views->closetObjects = {canvas, *ctx.stage};
  // The popups hold forms and lists: a nearly opaque frame over a dimmed screen keeps them
  // readable over any view.
  if (ctx.popups->popupView)
    if (auto* frame = ctx.popups->popupView->GetComponent<Image>()) frame->color.a = 0.96f;
  GameObject& dim = CanvasRoot(world, "PopupBackdrop", 49, ctx.app);
  // Far larger than the screen, so no edge of the shade shows whatever the window's shape.
  Image& shade = Panel(world, dim, "Shade", kCenter, {0, 0}, {8000, 8000}, Color(0, 0, 0, 0.45f));
  shade.raycastTarget = true;
  // The component lives on the app's object and not on the backdrop, which it has to switch back
  // on after switching it off.
  auto& backdrop = ctx.app->AddComponent<PopupBackdrop>();
  backdrop.frame = ctx.popups->popupView;
  backdrop.backdrop = dim;
  dim.SetActive(false);
}

}  // namespace

// Builds the account controller and its views, then wakes them. The controller's object stays
// inactive while the views are made, because each side needs references to the other. The
// context's canvases, popup pages, popup manager and view controller must exist; only the
// bot-match button is checked before use.
void BuildAccountViews(World& world, const AccountViewContext& ctx) {
  GameObject& holder = world.CreateObject(std::string(AccountController::OBJECT_NAME), ctx.app);
  holder.SetActive(false);
  auto& account = holder.AddComponent<AccountController>();
  account.gameModeController = ctx.regions;

  Menu& menu = ProfileCard(world, ctx, account);
  account.menu = menu;
  ProfilePage(world, *ctx.popupPages, account, ctx.popups);
  // Needs ProfilePage to have run, since the page is found by name. It is the popup page that is
  // meant here, not the card of the same name on the menu canvas.
  account.profile = ctx.popupPages->FindChild("Profile")->GetComponent<Profile>();
  ChangeUsernamePage(world, ctx, account, menu);
  RatingPages(world, ctx);
  LeaderboardPage(world, ctx, account);
  ClosetView(world, ctx, account);

  // The bot-match control counts the matches of this run for the menu's prompts.
  Ref<Menu> menuRef = menu;
  // Adds a listener to a button made elsewhere and leaves that button's own action to its maker.
  // Without the button, nothing is counted here.
  if (ctx.botMatchButton)
    ctx.botMatchButton->onClick.AddListener([menuRef] {
      if (menuRef) ++menuRef->gamesThisSession;
    });

  Ref<PopupManager> popups = ctx.popups;
  Ref<ViewController> views = ctx.views;
  ButtonWithLabel(world, *ctx.menuCanvas, "ClosetButton", "Closet", kCenter, {600, -10}, {420, 100},
                  Color(0.55f, 0.3f, 0.8f, 0.95f), 40)
      .onClick.AddListener([views] {
        if (views) views->SetView(std::string(ViewController::CLOSET_VIEW));
      });
  ButtonWithLabel(world, *ctx.menuCanvas, "LeaderboardButton", "Leaderboard", kCenter, {160, -150}, {420, 100},
                  Color(0.85f, 0.55f, 0.1f, 0.95f), 40)
      .onClick.AddListener([menuRef] {
        if (menuRef) menuRef->OpenLeaderboard();
      });
  // The button is a child of the profile card, so ProfileCard must have run first: the lookup's
  // result is used without a check.
  ButtonWithLabel(world, *ctx.menuCanvas->FindChild("Profile"), "ProfileButton", "Profile", kTopLeft, {75, -60},
                  {110, 56}, kTabColor, 26)
      .onClick.AddListener([popups] {
        if (popups) popups->ShowWithCode("Profile", true);
      });
  // Gives the card's Edit button its press; it opens the same popup as "Change name" on the
  // profile page.
  if (GameObject* edit = ctx.menuCanvas->FindChild("Profile/EditNameButton"))
    edit->GetComponent<Button>()->onClick.AddListener([popups] {
      if (popups) popups->ShowWithCode(std::string(Menu::CHANGE_USERNAME_POPUP), true);
    });

  // The account wakes first and the menu after it, both with their references set. Waking either
  // one earlier would start it before the views it refers to were built.
  holder.SetActive(true);
  menu.gameObject().SetActive(true);
}

}  // namespace zf::scenes
