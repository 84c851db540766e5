// The settings page: the camera perspective's option group and the sensitivity slider, both
// bound to the stored preferences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "rules/settings.h"
#include "support/test_world.h"
#include "ui/field_option.h"
#include "ui/field_options.h"
#include "ui/field_slider.h"

namespace zf::test {
namespace {

/// A settings page, hidden, with a perspective group of three buttons and a sensitivity slider
/// wired as the menu view wires them.
class SettingsPage : public ::testing::Test {
 protected:
  SettingsPage() {
    // Settings holds its values in static members shared by all tests in the process. They are
    // reset here and again in the destructor, so no test inherits or leaves behind a changed
    // preference.
    Settings::ResetToDefaults();
    page = &tw.Create("SettingsPage");
    // Hidden before the controls are added, so they are fully wired by the time Show activates the
    // page for the first time.
    page->SetActive(false);

    GameObject& group = tw.Create("Perspective", page);
    options = &group.AddComponent<FieldOptions>();
    options->variableKey = "CameraPerspective";
    // This order fixes the indexes used below: 0 is Center, 1 is Player and 2 is Side.
    for (const char* value : {"Center", "Player", "Side"}) AddOption(group, value);

    GameObject& sliderObject = tw.Create("Sensitivity", page);
    slider = &sliderObject.AddComponent<Slider>();
    label = &tw.Create("Value", &sliderObject).AddComponent<Text>();
    field = &sliderObject.AddComponent<FieldSlider>();
    field->variableKey = "Sensitivity";
    field->slider = slider;
    field->sliderValue = label;
    // The listener holds a Ref and tests it before use, so a slider change after the field is gone
    // does nothing.
    slider->onValueChanged.AddListener([f = Ref<FieldSlider>(field)](float) {
      if (f) f->SetSliderValue();
    });
  }
  ~SettingsPage() override { Settings::ResetToDefaults(); }

  // Appends to `options->fields` and `buttons` together, so one index names the same option in
  // both. Tests may call it again to add a further option after the first three.
  void AddOption(GameObject& group, const std::string& value) {
    GameObject& obj = tw.Create(value, &group);
    auto& option = obj.AddComponent<FieldOption>();
    option.value = value;
    option.toggleColor = obj.AddComponent<Image>();
    option.toggleCheckIcon = tw.Create("Check", &obj);
    // `value` is captured by copy because the listener outlives the reference passed to this
    // method.
    obj.AddComponent<Button>().onClick.AddListener([g = Ref<FieldOptions>(options), value] {
      if (g) g->SetOption(value);
    });
    options->fields.emplace_back(option);
    buttons.push_back(&obj);
  }

  void Show() {
    page->SetActive(true);
    tw.Step();
  }
  void Hide() {
    page->SetActive(false);
    tw.Step();
  }

  /// Which options read as chosen: check mark shown and full tint. Fails on a half-marked one.
  std::vector<std::string> Marked() const {
    std::vector<std::string> out;
    for (const auto& option : options->fields) {
      const bool check = option->toggleCheckIcon->activeSelf();
      const Color tint = option->toggleColor->color;
      EXPECT_EQ(tint, check ? option->activeColor : option->inactiveColor) << option->value;
      if (check) out.push_back(option->value);
    }
    return out;
  }

  // The store beneath the static Settings values. Reading it directly tells a preference that was
  // really saved from one that only changed in memory.
  ISettingsStore& store() { return *tw.world.services().settings; }

  TestWorld tw;
  GameObject* page = nullptr;
  FieldOptions* options = nullptr;
  std::vector<GameObject*> buttons;
  Slider* slider = nullptr;
  Text* label = nullptr;
  FieldSlider* field = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(SettingsPage, ShowingTheGroupMarksOnlyTheStoredPerspective) {
  struct Case {
    std::string stored;
    Names marked;
  };
  const std::vector<Case> cases = {
      {"Center", {"Center"}},
      {"Side", {"Side"}},
      {"center", {}},  // values compare exactly
      {"Behind", {}},  // a value without a button marks none
  };
  for (const auto& c : cases) {
    // SetVariable takes both a text and a number, and the key decides which one counts: the
    // perspective uses the text, Sensitivity the number. The page is hidden at this point, so the
    // marks can only be brought up to date by the Show that follows.
    Settings::SetVariable(tw.world, "CameraPerspective", c.stored, 0);
    Show();
    EXPECT_EQ(Marked(), c.marked) << c.stored;
    Hide();
  }
  EXPECT_EQ(options->fields[0]->inactiveColor, Color(1.0f, 1.0f, 1.0f, 0.1f));
}

TEST_F(SettingsPage, TwoButtonsWithOneValueMarkOnlyTheFirst) {
  // The new option lands at index 3 with the same value as index 0.
  AddOption(*page->FindChild("Perspective"), "Center");
  Show();
  // Showing the page and setting the option directly must both stop at the first match, so the
  // same choice is made once more after Show.
  options->DoSetOption("Center");
  EXPECT_EQ(Marked(), Names{"Center"});
  EXPECT_FALSE(options->fields[3]->toggleCheckIcon->activeSelf());
}

TEST_F(SettingsPage, ChoosingAnOptionStoresItAtOnceAndReopeningMarksItAgain) {
  Show();
  EXPECT_EQ(Marked(), Names{"Center"}) << "the default perspective";

  // The click runs the whole path: the button's listener calls SetOption, which moves the mark,
  // changes the static value and writes the store.
  buttons[1]->GetComponent<Button>()->Click();
  EXPECT_EQ(Marked(), Names{"Player"});
  EXPECT_EQ(Settings::CameraPerspective, "Player");
  EXPECT_EQ(store().GetString("CameraPerspective"), "Player") << "stored without waiting for the page to close";

  Hide();
  Show();
  EXPECT_EQ(Marked(), Names{"Player"});

  // A restart of the app loads the preference from the store.
  Hide();
  // The reset returns only the values in memory to their defaults. The store keeps "Player", and
  // Initialize reads it back.
  Settings::ResetToDefaults();
  Settings::Initialize(tw.world);
  Show();
  EXPECT_EQ(Marked(), Names{"Player"});
}

TEST_F(SettingsPage, AGroupBoundToAnotherStoreNeitherReadsNorStores) {
  // With a `staticKey` the group does not serve, showing it leaves all three marks alone and a
  // click changes only the marks, never the preference.
  options->staticKey = "Profile";
  LogCapture log;
  Show();
  EXPECT_EQ(Marked(), (Names{"Center", "Player", "Side"})) << "left as the view built them";
  EXPECT_TRUE(log.ContainsPrefix("FieldOptions: the store \"Profile\" is not served"));
  buttons[2]->GetComponent<Button>()->Click();
  EXPECT_EQ(Marked(), Names{"Side"}) << "the button still marks itself";
  EXPECT_EQ(Settings::CameraPerspective, "Center");
  // Checks for the key itself, since a value equal to the default would not show whether anything
  // had been written.
  EXPECT_FALSE(store().HasKey("CameraPerspective"));
}

TEST(SliderNumbers, TheLabelRoundsHalfToEvenWhileTheStoreTruncates) {
  struct Case {
    float value;
    const char* label;
    int stored;
  };
  // Halves go to the even neighbour in the label, so 2.5 reads "2" and 3.5 reads "4", while the
  // stored value drops the fraction towards zero: -2.7 reads "-3" but stores -2. Small negatives
  // such as -0.4 must read "0", without a minus sign.
  const Case cases[] = {
      {2.5f, "2", 2},       {3.5f, "4", 3},        {-2.5f, "-2", -2}, {-3.5f, "-4", -3}, {2.7f, "3", 2},
      {-2.7f, "-3", -2},    {0.5f, "0", 0},        {-0.5f, "0", 0},   {-0.4f, "0", 0},   {-35.0f, "-35", -35},
      {100.0f, "100", 100}, {-99.9f, "-100", -99}, {1.5f, "2", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SliderLabel(c.value), c.label) << c.value;
    EXPECT_EQ(SliderStoredValue(c.value), c.stored) << c.value;
  }
}

TEST_F(SettingsPage, MovingTheSliderStoresTheTruncatedValueAndLabelsTheRoundedOne) {
  struct Case {
    bool wholeNumbers;
    float moveTo;
    int stored;
    const char* label;
  };
  const Case cases[] = {
      {false, 2.7f, 2, "3"},   {false, -2.5f, -2, "-2"}, {false, 3.5f, 3, "4"},
      {false, -0.6f, 0, "-1"}, {true, 2.7f, 3, "3"},     {true, -41.2f, -41, "-41"},
  };
  // Showing the page first gives the slider the field's range of -100 to 100, which holds every
  // value in the table.
  Show();
  for (const auto& c : cases) {
    // With whole numbers on, the slider rounds before its listener runs, so 2.7 arrives as 3 and
    // is stored as 3. With it off, 2.7 arrives unchanged, stores 2 and is labelled "3".
    slider->wholeNumbers = c.wholeNumbers;
    slider->SetValue(c.moveTo);
    EXPECT_EQ(Settings::Sensitivity, c.stored) << c.moveTo;
    // The fallback 12345 lies outside the slider's range, so a missing key cannot pass for a
    // stored value.
    EXPECT_EQ(store().GetInt("Sensitivity", 12345), c.stored) << c.moveTo;
    EXPECT_EQ(label->text, c.label) << c.moveTo;
  }
}

TEST_F(SettingsPage, ShowingTheSliderTakesTheRangeAndTheStoredValueWithoutStoringAgain) {
  Settings::SetVariable(tw.world, "Sensitivity", "", -35);
  int changes = 0;
  // Added before Show to count every notification. The count must stay at zero although the label
  // reads "-35", so showing the page has to set the label without going through the change
  // listener.
  slider->onValueChanged.AddListener([&changes](float) { ++changes; });
  Show();
  EXPECT_FLOAT_EQ(slider->minValue, -100.0f);
  EXPECT_FLOAT_EQ(slider->maxValue, 100.0f);
  EXPECT_FLOAT_EQ(slider->value(), -35.0f);
  EXPECT_EQ(label->text, "-35");
  EXPECT_EQ(changes, 0) << "showing the stored value is not a change by the user";

  // Another range set by the page, and a value stored since the page was last open.
  Hide();
  field->minValue = -50.0f;
  field->maxValue = 50.0f;
  Settings::SetVariable(tw.world, "Sensitivity", "", 20);
  Show();
  EXPECT_FLOAT_EQ(slider->minValue, -50.0f);
  EXPECT_FLOAT_EQ(slider->maxValue, 50.0f);
  EXPECT_FLOAT_EQ(slider->value(), 20.0f);
  EXPECT_EQ(label->text, "20");

  // After a restart the slider shows what the store kept.
  Hide();
  // The same field object lives on, so its range stays -50 to 50; only the preference goes through
  // the reset and reload.
  Settings::ResetToDefaults();
  Settings::Initialize(tw.world);
  Show();
  EXPECT_FLOAT_EQ(slider->value(), 20.0f);
}

TEST_F(SettingsPage, ASliderBoundToAnUnknownKeyWarnsAndKeepsItsValue) {
  field->variableKey = "Brightness";
  // Set by hand so that both 7 and 9 fit the slider. The 7 is then placed without notifying, which
  // keeps the listener from running before the log is captured.
  slider->maxValue = 100.0f;
  slider->SetValueWithoutNotify(7.0f);
  LogCapture log;
  Show();
  EXPECT_TRUE(log.Contains("FieldSlider: \"Brightness\" is not a stored preference"));
  EXPECT_FLOAT_EQ(slider->value(), 7.0f);
  // The listener still updates the label for an unknown key; only the storing is skipped.
  slider->SetValue(9.0f);
  EXPECT_EQ(label->text, "9");
  EXPECT_EQ(Settings::Sensitivity, 0) << "an unknown key stores nothing";
}

}  // namespace
}  // namespace zf::test
