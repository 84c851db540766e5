#pragma once
// Sharing on a desktop: the text goes to the clipboard.

namespace zf {

class DesktopDeviceInfo;

/// Makes `device` share texts by putting them on the clipboard of the desktop session.
void InstallClipboardShare(DesktopDeviceInfo& device);

}  // namespace zf
