// Name labels of bunched players: the user's and the nearer ones keep their places, a farther
// one is lifted clear, and one that no lift clears is faded.
#include <gtest/gtest.h>

#include "runtime/desktop/ui_painter.h"

namespace zf::desktop {
namespace {

bool Overlap(const NameLabelBox& a, const NameLabelBox& b) {
  return a.plate.x < b.plate.x + b.plate.width && b.plate.x < a.plate.x + a.plate.width &&
         a.plate.y < b.plate.y + b.plate.height && b.plate.y < a.plate.y + a.plate.height;
}

TEST(NameLabels, BunchedLabelsAreLiftedClearOrFadedAndTheUsersStays) {
  // The user's label (farthest), six bots bunched on it, and one bot with room of its own.
  std::vector<NameLabelBox> labels = {{{100, 100, 80, 20}, 30.0f, true}};
  for (int i = 0; i < 6; ++i)
    labels.push_back({{100.0f + 3.0f * i, 101.0f + i, 80, 20}, 10.0f + static_cast<float>(i), false});
  labels.push_back({{400, 100, 80, 20}, 20.0f, false});
  LayOutNameLabels(labels);
  EXPECT_EQ(labels[0].plate.y, 100.0f) << "the user's label keeps its place";
  EXPECT_EQ(labels[0].alpha, 1.0f);
  EXPECT_EQ(labels[7].plate.y, 100.0f) << "a label with room keeps its place";
  EXPECT_EQ(labels[7].alpha, 1.0f);
  EXPECT_EQ(labels[1].alpha, 1.0f) << "the nearest bot is lifted, not faded";
  EXPECT_GT(labels[1].plate.y, 100.0f);
  int faded = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].alpha < 1.0f) {
      ++faded;
      continue;
    }
    for (size_t j = i + 1; j < labels.size(); ++j) {
      if (labels[j].alpha == 1.0f) {
        EXPECT_FALSE(Overlap(labels[i], labels[j])) << i << " and " << j;
      }
    }
  }
  EXPECT_GE(faded, 1) << "six on one spot cannot all be lifted clear by two lifts";
  EXPECT_LT(labels[6].alpha, 1.0f) << "the farthest of the bunch is faded first";
}

}  // namespace
}  // namespace zf::desktop
