// The renderer proved against libvterm: random sequences of screens on the
// capability sets of real terminal types and of sets that lack a move.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "support/renderer_check.h"

namespace brackwen {
namespace {

using testing::Emulator;

struct CapabilitySet {
  const char* term;
  std::vector<Terminfo::Cap> dropped;
};

const CapabilitySet kSets[] = {
    {"xterm-256color", {}},
    {"vt100", {}},
    {"linux", {}},
    {"screen", {}},
    {"ansi", {}},
    {"xterm-256color", {Terminfo::kEl}},
    {"xterm-256color", {Terminfo::kCuf, Terminfo::kCuf1}},
    {"xterm-256color", {Terminfo::kCud1}},
    {"xterm-256color", {Terminfo::kCub1}},
    {"xterm-256color", {Terminfo::kCub, Terminfo::kCub1, Terminfo::kCud, Terminfo::kCuu}},
    {"no-such-terminal", {}},  // the built-in strings
};

TEST(RendererTest, RandomScreensShowExactlyInATerminalEmulator) {
  Charset charset("UTF-8");
  for (const CapabilitySet& set : kSets) {
    Result<Terminfo> caps = Terminfo::Load(set.term);
    ASSERT_TRUE(caps.ok()) << set.term << ": " << caps.error();
    for (Terminfo::Cap cap : set.dropped) caps->Drop(cap);
    for (unsigned seed = 0; seed < 6; ++seed) {
      SCOPED_TRACE(std::string(set.term) + " lacking " + std::to_string(set.dropped.size()) + ", seed " +
                   std::to_string(seed));
      std::mt19937 random(seed);
      Emulator emulator(kRows, kColumns);
      Renderer renderer(*caps, charset);
      Screen wanted;
      for (int frame = 0; frame < 40; ++frame) {
        const auto edits = static_cast<unsigned>(random() % 6);
        for (unsigned i = 0; i < edits; ++i)
          testing::Edit(wanted, static_cast<unsigned>(random()), static_cast<unsigned>(random()),
                        static_cast<unsigned>(random()));
        if (frame == 20) renderer.Invalidate();  // as after a resize: all again from a clear
        const std::string difference = testing::RenderAndCompare(renderer, emulator, charset, wanted);
        ASSERT_EQ(difference, "") << "frame " << frame;
      }
    }
  }
}

// An unchanged screen costs nothing, and one changed cell costs about its
// own bytes and a short move.
TEST(RendererTest, SendsOnlyWhatChanged) {
  Charset charset("UTF-8");
  const Result<Terminfo> caps = Terminfo::Load("xterm-256color");
  ASSERT_TRUE(caps.ok()) << caps.error();
  Renderer renderer(*caps, charset);
  Screen screen;
  screen.MoveCursor(4, 3);
  screen.Write("Box ForeGround Color (0-15)     :");
  renderer.Frame(screen);
  EXPECT_EQ(renderer.Frame(screen), "");
  screen.Write("7");
  EXPECT_EQ(renderer.Frame(screen), "7");
}

}  // namespace
}  // namespace brackwen
