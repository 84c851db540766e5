#pragma once
// Running another program without a shell: its words are handed over as they are, so no text
// in them (a notification's, a file name) is ever read as shell syntax.

#include <string>
#include <vector>

namespace zf {

/// Runs `argv` (argv[0] looked up on PATH), waits for it and returns its exit status; 127 when
/// it could not be started, -1 for an empty command or one that ended by a signal.
int RunCommand(const std::vector<std::string>& argv);

}  // namespace zf
