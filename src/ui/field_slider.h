#pragma once
// A slider with a number label bound to one stored whole-number preference (the camera look
// sensitivity on the settings page). Each time it is shown it takes its range and the stored
// value; moving it stores the value truncated toward zero.

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "ui/field_options.h"

namespace zf {

class Slider;
class Text;

/// The label of a slider value: the nearest whole number, halves to the even neighbour
/// (2.5 reads "2", 3.5 reads "4", -2.5 reads "-2"); a value that rounds to zero reads "0".
std::string SliderLabel(float value);
/// The whole number stored for a slider value: truncated toward zero (2.7 stores 2, -2.7
/// stores -2), limited to the range of an int.
int SliderStoredValue(float value);

class FieldSlider : public Component {
 public:
  /// The store the slider is bound to; only "Settings" is served.
  std::string staticKey{SETTINGS_STORE_KEY};
  /// The preference key, e.g. "Sensitivity".
  std::string variableKey;
  /// The number label (optional).
  Ref<Text> sliderValue;
  /// The slider control. Its change event must call SetSliderValue().
  Ref<Slider> slider;
  float minValue = -100.0f;
  float maxValue = 100.0f;

  /// Stores the slider's value truncated toward zero when bound to "Settings" (and flushes the
  /// store), then writes the label. Bound to the slider's change event.
  void SetSliderValue();
  /// Moves the slider to `value` without raising its change event, then writes the label.
  void DoSetSlider(float value);
  /// Writes `value` to the label, if there is one, as SliderLabel() gives it.
  void DoSetText(float value);

 protected:
  /// Sets the range and shows the stored value each time the page is shown. The first showing
  /// waits for Start, so that the view has wired the slider by then.
  void OnEnable() override;
  void Start() override;

 private:
  void ShowStoredValue();
  bool startDone_ = false;
};

}  // namespace zf
