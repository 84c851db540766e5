#pragma once
// Templates: builders of object trees that the world instantiates inactive.

#include <functional>
#include <string>

namespace zf {

class GameObject;

/// A template builds an object tree with its components and internal references wired.
/// The world makes the root inactive before calling `build`, so nothing in the tree wakes
/// until the caller has configured it and activated the root.
struct Template {
  std::string name;
  std::function<void(GameObject& root)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace zf
