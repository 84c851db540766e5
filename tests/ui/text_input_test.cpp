// Text inputs: typing in any script, removing whole letters, pasted text kept on one line, and
// the letter limit.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "support/test_world.h"

namespace zf {
namespace {

// Feeds text and Backspace to an input field frame by frame and compares what it holds at the end.
// Each TypingCase is one row of a parameterised test: a letter limit, the input for each frame and
// the expected text. The field must be clicked before it takes input, which the last test checks
// by leaving the click out.
struct TypingCase {
  const char* name;
  int limit;
  std::vector<std::string> typed;  // one entry per frame; "\b" presses Backspace
  std::string expected;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, TheFieldHoldsWhatTheUserTyped) {
  const TypingCase& c = GetParam();
  test::TestWorld t;
  InputField& field = t.Create("Field").AddComponent<InputField>();
  field.characterLimit = c.limit;
  // The click gives the field the focus, without which the typed text would be ignored.
  field.OnPointerClick({});
  for (const std::string& frame : c.typed) {
    if (frame == "\b")
      t.services.input.TapKey(Key::Backspace);
    else
      t.services.input.Type(frame);
    // Each entry gets a frame of its own, so text and a following Backspace are handled in the
    // order listed.
    t.Step();
  }
  EXPECT_EQ(field.text, c.expected);
}

// A limit of 0 means no limit. The é in José is two bytes, and one Backspace must remove both. In
// the pasted text, \r and \n each become a space, which gives the double space, the tab becomes
// one, and the control character \x07 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Typing,
    ::testing::Values(TypingCase{"Latin", 0, {"Ze", "ca"}, "Zeca"},
                      TypingCase{"AccentsAndOtherScripts", 0, {"Zoë", " Ψ", "名前"}, "Zoë Ψ名前"},
                      TypingCase{"BackspaceTakesAWholeLetter", 0, {"Jos\xC3\xA9", "\b", "e"}, "Jose"},
                      TypingCase{"BackspaceOnEmpty", 0, {"\b"}, ""},
                      TypingCase{"PasteKeepsOneLine", 0, {"line one\r\nline\ttwo\x07!"}, "line one  line two!"},
                      TypingCase{"LimitCountsLetters", 4, {"ÄÖÜßé"}, "ÄÖÜß"},
                      TypingCase{"LimitKeepsTheFirstLetters", 3, {"ab", "cd"}, "abc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextInput, AnUnfocusedFieldIgnoresTyping) {
  test::TestWorld t;
  InputField& field = t.Create("Field").AddComponent<InputField>();
  t.services.input.Type("nope");
  t.Step();
  EXPECT_EQ(field.text, "");
}

}  // namespace
}  // namespace zf
