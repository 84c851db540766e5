#pragma once
// Names the cases of a parameterised test after their `what` text, so that the test names (and
// ctest's) read "Posts/MoverPostTest.GoesAroundAPostNeverThroughIt/CapsuleHeadOn" instead of
// the case's bytes: INSTANTIATE_TEST_SUITE_P(Prefix, Test, Values(...), CaseName()).

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zf::test {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (!std::isalnum(c)) {
        upper = true;
        continue;
      }
      name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      upper = false;
    }
    return name.empty() ? "Case" + std::to_string(info.index) : name;
  }
};

}  // namespace zf::test
