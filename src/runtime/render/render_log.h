#pragma once
// Log lines of the renderer. Internal: only the renderer's own .cpp files include this.
#include <string_view>

namespace zf::render::detail {

/// Writes an information line, tagged "Renderer: ", to the engine log.
void LogInfo(std::string_view message);
/// Writes a warning line tagged with the renderer's name.
void LogWarning(std::string_view message);
/// Writes an error line tagged with the renderer's name.
void LogError(std::string_view message);
/// Writes a warning only the first time this exact message is seen (for per-frame faults).
void LogWarningOnce(std::string_view message);

}  // namespace zf::render::detail
