/*
 * Each LateUpdate compares the shared region index with the one last written and rewrites the
 * label only when they differ, so code that changes the region need not notify it.
 */
#include "ui/region_label.h"

#include "rules/shared_storage.h"

namespace zf {

const std::string& RegionCode(int index) {
  const auto& regions = SharedStorage::regions;
  if (index < 0 || index >= static_cast<int>(regions.size())) return regions[0];
  return regions[static_cast<size_t>(index)];
}

void RegionLabel::LateUpdate() {
  if (shown_ == SharedStorage::regionIndex && shown_ >= 0) return;
  Text* text = label ? label.get() : gameObject().GetComponent<Text>();
  if (!text) return;
  shown_ = SharedStorage::regionIndex;
  text->text = prefix + RegionCode(shown_);
}

}  // namespace zf
