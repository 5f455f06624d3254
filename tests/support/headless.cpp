// ScriptedKeys: the script of key chunks behind the headless console.
#include "support/headless.h"

namespace brackwen {

// Hands out scripted chunks in order, at most one for each Read, with next_ marking the first
// still to come.
ScriptedKeys::ScriptedKeys(const std::vector<std::string>& chunks) {
  for (const std::string& chunk : chunks) chunks_.push_back({chunk, false});
}

InputStatus ScriptedKeys::Read(std::string& bytes, int timeout_ms, int*) {
  // The chunk stays queued here, so the next Read that may wait gets it.
  if (next_ < chunks_.size() && timeout_ms == 0 && !chunks_[next_].eager) return InputStatus::kTimeout;
  if (next_ == chunks_.size()) return timeout_ms == 0 ? InputStatus::kTimeout : InputStatus::kClosed;
  const Chunk& chunk = chunks_[next_++];
  if (chunk.bytes.empty()) {
    // Twice kWait takes the clock clearly past a wait begun before the pause.
    now_ += 2 * KeyDecoder::kWait;
    return InputStatus::kTimeout;
  }
  bytes += chunk.bytes;
  return InputStatus::kData;
}

}  // namespace brackwen
