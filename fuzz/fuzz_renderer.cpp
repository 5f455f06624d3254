// Fuzzes the renderer against libvterm: the input chooses a capability set
// and a sequence of screen edits, with a frame after each group of them.
// Invariant: after every frame the emulator shows exactly the Screen, the
// cursor included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/renderer_check.h"
#include "terminal/renderer.h"

using namespace brackwen;

namespace {

const Terminfo& Caps(unsigned choice) {
  static const char* const kTerms[] = {"xterm-256color", "vt100", "linux", "screen", "ansi"};
  static const std::vector<Terminfo> kSets = [] {
    std::vector<Terminfo> sets;
    for (const char* term : kTerms) {
      Result<Terminfo> caps = Terminfo::Load(term);
      if (!caps.ok()) abort();
      sets.push_back(*caps);
    }
    for (Terminfo::Cap cap : {Terminfo::kEl, Terminfo::kCuf, Terminfo::kCud1, Terminfo::kCub1}) {
      sets.push_back(sets[0]);
      sets.back().Drop(cap);
    }
    return sets;
  }();
  return kSets[choice % kSets.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Charset charset("UTF-8");
  testing::Emulator emulator(kRows, kColumns);
  Renderer renderer(Caps(data[0]), charset);
  Screen wanted;
  // Each edit takes four bytes; a kind byte of 0xff stands for a frame.
  for (size_t i = 1; i + 4 <= size; i += 4) {
    if (data[i] == 0xff) {
      if (data[i + 1] & 1) renderer.Invalidate();
      const std::string difference = testing::RenderAndCompare(renderer, emulator, charset, wanted);
      if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        abort();
      }
      continue;
    }
    testing::Edit(wanted, data[i], static_cast<unsigned>(data[i + 2] | (data[i + 1] << 8)), data[i + 3]);
  }
  if (!testing::RenderAndCompare(renderer, emulator, charset, wanted).empty()) abort();
  return 0;
}
