/*
 * Runs pairs of header names through EqualNoCase to check that it folds case for ASCII letters
 * alone, so a different length, punctuation mark or non-ASCII byte makes two names unequal.
 */
#include <gtest/gtest.h>

#include "runtime/net/http_text.h"

namespace zf {
namespace {

TEST(HttpText, HeaderNamesCompareIgnoringAsciiCaseOnly) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"CONTENT-TYPE", "Content-Type", true},
      {"", "", true},
      {"Content-Type", "Content-Typ", false},
      {"Content-Type", "Content_Type", false},
      {"X-A", "X-B", false},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},  // bytes past ASCII are compared as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal);
    // Swapping the arguments must not change the answer; this also tries the shorter name first.
    EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace zf
