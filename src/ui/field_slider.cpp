/*
 * Carries one preference between the settings store, a slider and its label. Showing goes from
 * stored text to number to slider and label, and gives up with a warning at the first step that
 * fails. Moving the slider goes the other way, from its value to the store and the label.
 */
#include "ui/field_slider.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/ui.h"
#include "rules/settings.h"

namespace zf {

std::string SliderLabel(float value) {
  const float rounded = math::RoundHalfToEven(value);
  // -0.4 rounds to a negative zero, which would print as "-0".
  if (rounded == 0.0f) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(rounded));
  return text;
}

int SliderStoredValue(float value) {
  // NaN fails both limit comparisons below, and converting it to int would be undefined, so it is
  // settled first.
  if (std::isnan(value)) return 0;
  const float t = std::trunc(value);
  // As a float the largest int rounds up to 2147483648, which no int holds, so equality must be
  // limited too.
  if (t >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

namespace {

/// The whole text as a number, or none.
std::optional<float> ParseNumber(std::string_view text) {
  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first character that does not fit, so "12px" leaves `ptr` short of the
  // end and is refused; empty text is an error.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

void FieldSlider::OnEnable() {
  if (startDone_) ShowStoredValue();
}

void FieldSlider::Start() {
  startDone_ = true;
  ShowStoredValue();
}

void FieldSlider::ShowStoredValue() {
  if (!slider) {
    Log::Warning("FieldSlider: no slider for \"" + variableKey + "\"");
    return;
  }
  // The range goes in before the value, and stays set even if a check below returns early.
  slider->minValue = minValue;
  slider->maxValue = maxValue;
  if (staticKey != SETTINGS_STORE_KEY) {
    Log::Warning("FieldSlider: the store \"" + staticKey + "\" is not served; nothing is shown");
    return;
  }
  const auto stored = Settings::GetVariable(variableKey);
  if (!stored) {
    Log::Warning("FieldSlider: \"" + variableKey + "\" is not a stored preference");
    return;
  }
  const auto number = ParseNumber(*stored);
  if (!number) {
    Log::Warning("FieldSlider: the stored \"" + variableKey + "\" is not a number: \"" + *stored + "\"");
    return;
  }
  DoSetSlider(*number);
}

void FieldSlider::SetSliderValue() {
  if (!slider) return;
  const float value = slider->value();
  // The store truncates while the label rounds: 2.7 stores 2 and reads "3".
  if (staticKey == SETTINGS_STORE_KEY) Settings::SetVariable(world(), variableKey, {}, SliderStoredValue(value));
  DoSetText(value);
}

void FieldSlider::DoSetSlider(float value) {
  // Showing the stored value is not a change by the user, so nothing is stored again.
  if (slider) slider->SetValueWithoutNotify(value);
  DoSetText(value);
}

void FieldSlider::DoSetText(float value) {
  if (sliderValue) sliderValue->text = SliderLabel(value);
}

}  // namespace zf
