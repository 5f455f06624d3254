#include "console/headless.h"

namespace brackwen {

InputStatus ScriptedKeys::Read(std::string& bytes, int timeout_ms, int*) {
  if (timeout_ms == 0) return InputStatus::kTimeout;  // keys arrive only while waited for
  if (next_ == chunks_.size()) return InputStatus::kClosed;
  const std::string& chunk = chunks_[next_++];
  if (chunk.empty()) return InputStatus::kTimeout;
  bytes += chunk;
  return InputStatus::kData;
}

}  // namespace brackwen
