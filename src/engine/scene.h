#pragma once
// Views (scenes) loaded beside the ones already loaded.

#include <string>

namespace zf {

struct SceneLoad {
  std::string name;
  bool isDone = false;
};

}  // namespace zf
