#include "runtime/desktop/desktop_app.h"

#include <cstdlib>

#include "platform/log.h"

namespace zf {

int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless) {
  (void)options;
  Log::Warning("The windowed game is not built yet; playing a headless bot match instead");
  return RunHeadless(headless);
}

}  // namespace zf
