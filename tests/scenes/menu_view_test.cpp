// The menu as the app builds it: the settings page stores what the user picks.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "platform/settings.h"
#include "player/overlay_menu.h"
#include "rules/settings.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/controls_help.h"
#include "ui/pause_menu.h"
#include "ui/popup_manager.h"
#include "ui/promotion_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

// Gives null both when no object has the name and when the object has no Button. Tests that chain
// straight into Click therefore depend on the button being there.
Button* ButtonNamed(World& w, const char* name) {
  GameObject* o = w.Find(name, true);
  return o ? o->GetComponent<Button>() : nullptr;
}

TEST(MenuView, TheSettingsPageStoresThePerspectiveAndTheSensitivity) {
  // Settings are static and outlive the test's world, so they are reset before the test, against
  // leftovers from others, and again at the end for whatever runs next.
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));

  ASSERT_NE(ButtonNamed(t.world, "SettingsButton"), nullptr);
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  GameObject* page = t.world.Find("Settings", true);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->activeInHierarchy());
  EXPECT_EQ(t.world.FindObjectOfType<PopupManager>()->popupTitle->text, "Settings");

  ButtonNamed(t.world, "PlayerOption")->Click();
  EXPECT_EQ(Settings::CameraPerspective, "Player");
  // The choice is checked in two places: the static value that running code reads, and the stored
  // copy behind it. Either could be right while the other is stale.
  EXPECT_EQ(t.services.settings->GetString("CameraPerspective"), "Player");

  auto* slider = t.world.Find("SensitivitySlider", true)->GetComponent<Slider>();
  // The slider works in floats while the setting is a whole number: 40.0 has to come out as 40 in
  // the static, in the store and as the text "40", with no decimals.
  slider->SetValue(40.0f);
  t.Step();
  EXPECT_EQ(Settings::Sensitivity, 40);
  EXPECT_EQ(t.services.settings->GetInt("Sensitivity"), 40);
  EXPECT_EQ(t.world.Find("SensitivityValue", true)->GetComponent<Text>()->text, "40");
  Settings::ResetToDefaults();
}

TEST(MenuView, EveryFeatureOfTheMenuTakesAPress) {
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  t.RunFor(0.2);
  for (const char* name : {"BotMatchButton", "OnlineButton", "ClosetButton", "LeaderboardButton", "SettingsButton"}) {
    Button* b = ButtonNamed(t.world, name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->interactable) << name;
  }
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Returns a readable placeholder when the button or its label object is missing, so the comparison
// fails with a clear message instead of dereferencing null.
std::string RegionButtonText(World& w) {
  GameObject* button = w.Find("RegionButton", true);
  GameObject* text = button ? button->FindChild("Text") : nullptr;
  return text ? text->GetComponent<Text>()->text : std::string("(no region button)");
}

TEST(MenuView, TheRegionButtonShowsTheStoredRegionAndEachPress) {
  // The rows follow on from each other: 2 shows SA and a press leads to AS, which is what 3 shows;
  // a press there leads to EU. The stored 9 also shows EU, and the next press gives US.
  const struct {
    int stored;
    const char* shown;
    const char* afterPress;
  } cases[] = {{2, "SA", "AS"}, {3, "AS", "EU"}, {9, "EU", "US"}};
  for (const auto& c : cases) {
    test::TestWorld t;
    // Stored before the scene is loaded, so the value is already in place when the menu's objects
    // start up.
    t.services.settings->SetInt("RegionIndex", c.stored);
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    t.Step();
    t.Step();
    EXPECT_EQ(RegionButtonText(t.world), c.shown) << "stored " << c.stored;
    ButtonNamed(t.world, "RegionButton")->Click();
    t.Step();
    EXPECT_EQ(RegionButtonText(t.world), c.afterPress) << "stored " << c.stored;
  }
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

TEST(MenuView, SettingsChoicesShowWhichIsChosenAndTheSkyChangesAtOnce) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();

  // The chosen camera option stands out from the other, and its label stays readable (not white on white).
  ButtonNamed(t.world, "PlayerOption")->Click();
  t.Step();
  // Both colors are copied after the step that follows the click, so they are compared as they
  // stand once the choice has been shown.
  const Color chosen = t.world.Find("PlayerOption", true)->GetComponent<Image>()->color;
  const Color other = t.world.Find("CenterOption", true)->GetComponent<Image>()->color;
  EXPECT_NE(chosen, other);
  // The three channels of pure white add up to 3.0. The 2.5 limit also rules out near-whites: 0.9
  // in each channel gives 2.7 and fails.
  EXPECT_LT(chosen.r + chosen.g + chosen.b, 2.5f) << "a white pill would hide the white label";

  // A sky picked in the menu shows on the menu's stage straight away, and its button is marked.
  ButtonNamed(t.world, "NightSky")->Click();
  GameObject* stage = t.world.Find("MenuStage", true);
  ASSERT_NE(stage, nullptr);
  auto* stageSky = stage->GetComponent<RenderSettings>();
  // Polls for up to 5 seconds instead of checking after one step, so the test does not depend on
  // the exact step in which the stage takes over the new sky.
  ASSERT_TRUE(t.RunUntil([&] { return stageSky->skyMaterial == NIGHT_PRESET.material; }, 5.0));
  const Color night = t.world.Find("NightSky", true)->GetComponent<Image>()->color;
  for (const char* name : {"DaySky", "SunsetSky", "CloudySky"})
    EXPECT_NE(t.world.Find(name, true)->GetComponent<Image>()->color, night) << name;
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// The volume sliders are stored with the other preferences and reach the sounds at once: a
// playing music track and a sound effect each follow their own slider.
TEST(MenuView, TheVolumeSlidersAreStoredAndSetMusicAndEffectsApart) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));

  auto clip = std::make_shared<AudioClip>();
  clip->name = "Loop";
  // The samples are all zero because only the volume of the voices matters here. Both sources
  // loop, so their voices are still playing when the sliders move.
  clip->samples.assign(44100, 0);
  auto& music = t.Create("TestMusic").AddComponent<AudioSource>();
  music.clip = clip;
  music.loop = true;
  music.isMusic = true;
  // A source volume other than 1 shows that the slider scales it and does not replace it: 0.5
  // times 20 percent is 0.1, where replacing would give 0.2.
  music.volume = 0.5f;
  auto& effect = t.Create("TestEffect").AddComponent<AudioSource>();
  effect.clip = clip;
  effect.loop = true;
  t.Step();
  music.Play();
  effect.Play();

  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  t.world.Find("MusicVolumeSlider", true)->GetComponent<Slider>()->SetValue(20.0f);
  t.world.Find("EffectsVolumeSlider", true)->GetComponent<Slider>()->SetValue(50.0f);
  t.Step();
  // The fallback of -1 lies outside the slider values used here, so a setting that was never
  // stored cannot pass for a stored one.
  EXPECT_EQ(t.services.settings->GetInt("MusicVolume", -1), 20);
  EXPECT_EQ(t.services.settings->GetInt("EffectsVolume", -1), 50);
  // Starts at -1 so that a voice missing from the list fails the checks below. The two sliders get
  // different values, so swapping them would give 0.25 and 0.2 in place of 0.1 and 0.5.
  float musicVolume = -1.0f, effectVolume = -1.0f;
  for (const auto& v : t.services.audio.Voices()) {
    if (v.id == music.voice()) musicVolume = v.volume;
    if (v.id == effect.voice()) effectVolume = v.volume;
  }
  EXPECT_NEAR(musicVolume, 0.5f * 0.2f, 1e-4f);
  EXPECT_NEAR(effectVolume, 0.5f, 1e-4f);

  ButtonNamed(t.world, "FollowOffOption")->Click();
  EXPECT_FALSE(Settings::CameraFollow);
  EXPECT_EQ(t.services.settings->GetString("CameraFollow"), "Off");
  Settings::ResetToDefaults();
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// The volume bars run from silent to full: the stored 70 sits at 70 % of the bar, and a press
// at a fifth of the bar stores 20 and reads "20" (not a negative number that stores as muted).
TEST(MenuView, TheVolumeBarsReadFromZeroToAHundred) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  const struct {
    const char* name;
    const char* key;
    int stored;
  } bars[] = {{"MusicVolume", "MusicVolume", 70}, {"EffectsVolume", "EffectsVolume", 100}};
  for (const auto& bar : bars) {
    SCOPED_TRACE(bar.name);
    GameObject* object = t.world.Find(std::string(bar.name) + "Slider", true);
    ASSERT_NE(object, nullptr);
    auto* slider = object->GetComponent<Slider>();
    EXPECT_EQ(slider->minValue, 0.0f);
    EXPECT_EQ(slider->maxValue, 100.0f);
    EXPECT_NEAR(slider->normalizedValue(), bar.stored / 100.0f, 1e-4f);
    const ScreenRect r = object->GetComponent<RectTransform>()->GetScreenRect();
    PointerEventData press;
    press.position = {r.min.x + 0.2f * (r.max.x - r.min.x), 0.5f * (r.min.y + r.max.y)};
    slider->OnPointerDown(press);
    t.Step();
    EXPECT_EQ(t.services.settings->GetInt(bar.key, -1), 20);
    EXPECT_EQ(t.world.Find(std::string(bar.name) + "Value", true)->GetComponent<Text>()->text, "20");
  }
  Settings::ResetToDefaults();
}

// The sky is kept like the other settings: Night picked in one run is the pitch's and the menu
// stage's sky from the first frame of the next, and its button is the marked one.
TEST(MenuView, TheSkyPickedIsTheSkyOfTheNextStart) {
  Settings::ResetToDefaults();
  std::string stored;
  {
    test::TestWorld t;
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
    ButtonNamed(t.world, "SettingsButton")->Click();
    t.Step();
    ButtonNamed(t.world, "NightSky")->Click();
    t.Step();
    stored = t.services.settings->GetString("Sky");
  }
  EXPECT_EQ(stored, "Night");
  Settings::ResetToDefaults();
  test::TestWorld t;
  t.services.settings->SetString("Sky", stored);
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  EXPECT_EQ(t.world.Find("MenuStage", true)->GetComponent<RenderSettings>()->skyMaterial, NIGHT_PRESET.material);
  EXPECT_EQ(t.world.Find("Environment", true)->GetComponent<RenderSettings>()->skyMaterial, NIGHT_PRESET.material);
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  const Color night = t.world.Find("NightSky", true)->GetComponent<Image>()->color;
  for (const char* name : {"DaySky", "SunsetSky", "CloudySky"})
    EXPECT_NE(t.world.Find(name, true)->GetComponent<Image>()->color, night) << name;
  Settings::ResetToDefaults();
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// A message caused by a dialog shows in front of it: a press on the message's OK lands on
// the OK, not on the dialog behind.
TEST(MenuView, AMessageShowsInFrontOfTheDialogThatCausedIt) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  t.world.FindObjectOfType<PopupManager>()->ShowWithCode("ChangeUsername", true);
  t.Step();
  GameObject* canvas = t.world.Find("MessageCanvas", true);
  ASSERT_NE(canvas, nullptr);
  canvas->GetComponent<OverlayMenu>()->ShowMessage("Your name needs 3 to 16 characters.");
  t.Step();
  GameObject* ok = canvas->FindChild("MessageBox/OkButton");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ok->activeInHierarchy());
  const ScreenRect r = ok->GetComponent<RectTransform>()->GetScreenRect();
  EXPECT_EQ(t.world.FindObjectOfType<EventSystem>()->Raycast((r.min + r.max) * 0.5f), ok);
  // The box's text is not covered by the popup frame either.
  GameObject* text = canvas->FindChild("MessageBox/Text");
  const ScreenRect tr = text->GetComponent<RectTransform>()->GetScreenRect();
  GameObject* hit = t.world.FindObjectOfType<EventSystem>()->Raycast({tr.min.x + 20.0f, (tr.min.y + tr.max.y) * 0.5f});
  for (GameObject* p = hit; p; p = p->parent()) EXPECT_NE(p->name, "PopupFrame");
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Without a sound output the player is told once, on the first menu, and the volume rows say
// it beside their bars; with one, nothing of it shows.
TEST(MenuView, NoSoundOutputIsSaidOnceOnTheMenuAndInTheVolumeRows) {
  for (const bool output : {false, true}) {
    SCOPED_TRACE(output ? "with a sound output" : "without one");
    Settings::ResetToDefaults();
    test::TestWorld t;
    t.world.services().soundOutput = output;
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
    GameObject* notice = t.world.Find("SoundNotice", true);
    EXPECT_EQ(notice && notice->activeInHierarchy(), !output);
    ButtonNamed(t.world, "SettingsButton")->Click();
    t.Step();
    for (const char* row : {"MusicVolumeNoOutput", "EffectsVolumeNoOutput"}) {
      GameObject* note = t.world.Find(row, true);
      EXPECT_EQ(note && note->activeInHierarchy(), !output) << row;
      if (note) {
        EXPECT_EQ(note->GetComponent<Text>()->text, "No sound output found");
      }
    }
    t.world.FindObjectOfType<PopupManager>()->Hide();
    if (output) continue;
    // Once the menu has been left, it does not come back.
    ButtonNamed(t.world, "BotMatchButton")->Click();
    t.RunFor(1.0);
    t.world.FindObjectOfType<ViewController>()->SetView("Menu");
    t.RunFor(0.5);
    EXPECT_FALSE(notice->activeInHierarchy());
  }
  Settings::ResetToDefaults();
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

std::string TextIn(World& w, const char* name) {
  GameObject* o = w.Find(name, true);
  const Text* t = o ? o->GetComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

// The controls page opens from the menu and from the paused match and lists the keys and the
// gamepad's buttons on a desktop; the first match opens with hints that go by themselves and
// do not come back, unless the settings ask for them again.
TEST(MenuView, TheControlsPageAndTheFirstMatchHints) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  auto* popups = t.world.FindObjectOfType<PopupManager>();
  ButtonNamed(t.world, "ControlsButton")->Click();
  t.Step();
  ASSERT_EQ(popups->shownPage(), "Controls");
  EXPECT_EQ(TextIn(t.world, "DeviceTitle"), "Keyboard and mouse");
  EXPECT_NE(TextIn(t.world, "DeviceControls").find("W A S D"), std::string::npos);
  EXPECT_NE(TextIn(t.world, "GamepadControls").find("Left stick"), std::string::npos);
  EXPECT_NE(TextIn(t.world, "Actions").find("Pass"), std::string::npos);
  popups->Hide();

  ButtonNamed(t.world, "BotMatchButton")->Click();
  auto* gc = t.world.FindObjectOfType<GameController>(true);
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  t.Step();
  GameObject* hints = t.world.Find("MatchHints", true);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->activeInHierarchy()) << "the first match opens with the hints";
  EXPECT_NE(hints->FindChild("Text")->GetComponent<Text>()->text.find("Space"), std::string::npos);
  // The paused match offers the controls too, and goes back to the pause page after them.
  t.world.FindObjectOfType<PauseMenu>()->Open();
  ButtonNamed(t.world, "PauseControlsButton")->Click();
  t.Step();
  EXPECT_EQ(popups->shownPage(), "Controls");
  popups->Hide();
  EXPECT_EQ(popups->shownPage(), "Pause");
  t.world.FindObjectOfType<PauseMenu>()->Resume();
  EXPECT_TRUE(t.RunUntil([&] { return !hints->activeInHierarchy(); }, 20.0)) << "the hints go by themselves";
  EXPECT_EQ(t.services.settings->GetString("MatchHints"), "Off");

  auto playAgain = [&] {
    gc->GoBackMenu();
    t.RunFor(0.5);
    ButtonNamed(t.world, "BotMatchButton")->Click();
    t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0);
    t.Step();
  };
  playAgain();
  EXPECT_FALSE(hints->activeInHierarchy()) << "shown once";
  gc->GoBackMenu();
  t.RunFor(0.5);
  ButtonNamed(t.world, "SettingsButton")->Click();
  ButtonNamed(t.world, "HintsOnOption")->Click();
  popups->Hide();
  ButtonNamed(t.world, "BotMatchButton")->Click();
  ASSERT_TRUE(t.RunUntil([&] { return gc->gameObject().activeInHierarchy(); }, 2.0));
  t.Step();
  EXPECT_TRUE(hints->activeInHierarchy()) << "the settings bring them back";
  Settings::ResetToDefaults();
}

TEST(ControlsHelp, ATouchDeviceIsToldItsTouchControls) {
  const auto lines = ControlLines(ControlsDevice::Touch);
  ASSERT_FALSE(lines.empty());
  bool joystick = false;
  for (const auto& l : lines) joystick = joystick || l.how.find("Joystick") != std::string::npos;
  EXPECT_TRUE(joystick);
  EXPECT_EQ(ControlLines(ControlsDevice::KeyboardAndGamepad).size(), GamepadLines().size())
      << "the two desktop columns line up";
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// F11 stores the fullscreen choice before the settings were ever opened: their first showing
// marks it.
TEST(MenuView, TheSettingsShowFullscreenAsF11LeftIt) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  t.services.settings->SetString("Fullscreen", "On");  // as the game loop writes it on F11
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  t.Step();
  EXPECT_TRUE(t.world.Find("FullscreenOnOption", true)->FindChild("Check")->activeSelf());
  EXPECT_FALSE(t.world.Find("FullscreenOffOption", true)->FindChild("Check")->activeSelf());
  Settings::ResetToDefaults();
}

}  // namespace
}  // namespace zf
