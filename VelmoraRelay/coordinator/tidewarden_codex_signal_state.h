#pragma once

namespace velmora {

// The state of the last worktree clean-up signal sent to a Codex thread.
enum class TidewardenCodexSignalState { idle, sending, sent, failed };

} // namespace velmora
