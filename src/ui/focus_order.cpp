/*
 * Flattens a page's parts into one list of usable buttons, rebuilt on every call so that it
 * follows what is shown.
 */
#include "ui/focus_order.h"

#include <algorithm>

#include "engine/ui.h"

namespace zf {

std::vector<Button*> FocusOrder::Reachable() const {
  std::vector<Button*> out;
  for (const ObjectRef& part : parts) {
    GameObject* root = part.get();
    if (!root || !root->activeInHierarchy()) continue;
    root->VisitDepthFirst(false, [&](GameObject& o) {
      // The search through `out` keeps a button single when parts repeat or one lies inside
      // another.
      if (auto* b = o.GetComponent<Button>(); b && b->interactable && b->enabled() && o.GetComponent<RectTransform>() &&
                                              std::find(out.begin(), out.end(), b) == out.end())
        out.push_back(b);
      return false;
    });
  }
  return out;
}

}  // namespace zf
