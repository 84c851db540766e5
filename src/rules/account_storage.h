#pragma once
// The signed-in user's name, process-wide. Replaced each time the account profile arrives; not
// stored on the device.

#include <string>

namespace zf {

struct AccountStorage {
  static inline std::string username = "Guest";
};

}  // namespace zf
