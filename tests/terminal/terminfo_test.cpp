// Terminfo's parameter check, on entries compiled for the test: a
// capability that takes parameters is used only when every parameter it
// reads is a number the program passes (no %s, no %l, no parameter past
// those given); otherwise the built-in xterm string serves in its place.
// Padding is never sent; a capability the entry lacks stays empty.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.h"

namespace brackwen {
namespace {

using testing::TempDir;

// The entries below, compiled by tic into a folder that TERMINFO names for
// the test's length.
class TerminfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* before = std::getenv("TERMINFO")) before_ = before;
    setenv("TERMINFO", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    if (before_) {
      setenv("TERMINFO", before_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }

  // Compiles terminfo source; true when tic took it.
  bool Compile(const std::string& source) const {
    const std::string file = (folder_ / "crafted.src").string();
    testing::WriteFile(file, source);
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/usr/bin/tic", "tic", "-o", folder_.path().c_str(), file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  TempDir folder_;
  std::optional<std::string> before_;
};

TEST_F(TerminfoTest, ParametersAreNumbersTheProgramPasses) {
  const struct {
    const char* name;
    Terminfo::Cap cap;
    const char* source;               // the capability as the entry writes it; nullptr: the entry lacks it
    std::string used;                 // what Load keeps
    std::optional<std::string> sent;  // Param(cap, 2, 3) for cup, Param(cap, 9) for the others
  } kCases[] = {
      {"cup of two numbers", Terminfo::kCup, "\\E[%i%p1%d;%p2%df", "\x1b[%i%p1%d;%p2%df", "\x1b[3;4f"},
      {"cup reading a string", Terminfo::kCup, "\\E[%p1%s;%p2%dH", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup taking a string's length", Terminfo::kCup, "\\E[%p1%l%d;%p2%dH", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup reading a string with a width", Terminfo::kCup, "\\E[%p1%5s;%p2%dH", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup reading a string with flags", Terminfo::kCup, "\\E[%p1%:-3.2s;%p2%dH", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup with a width on its numbers", Terminfo::kCup, "\\E[%i%p1%2d;%p2%:-3df", "\x1b[%i%p1%2d;%p2%:-3df",
       "\x1b[ 3;4  f"},
      {"cup reading a third parameter", Terminfo::kCup, "\\E[%i%p1%d;%p2%d;%p3%df", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup reading the ninth", Terminfo::kCup, "\\E[%p9%d;%p2%df", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup reading parameter 0", Terminfo::kCup, "\\E[%p0%d;%p2%df", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup ending in a bare %p", Terminfo::kCup, "\\E[%p1%d;%p2%df%p", "\x1b[%d;%dH", "\x1b[3;4H"},
      {"cup with a literal percent before an s", Terminfo::kCup, "\\E[%i%p1%d;%p2%d%%sf", "\x1b[%i%p1%d;%p2%d%%sf",
       "\x1b[3;4%sf"},
      {"cup with padding after", Terminfo::kCup, "\\E[%i%p1%d;%p2%df$<5>", "\x1b[%i%p1%d;%p2%df", "\x1b[3;4f"},
      {"cup with padding within", Terminfo::kCup, "\\E[%i%p1%d$<2*/>;%p2%df", "\x1b[%i%p1%d;%p2%df", "\x1b[3;4f"},
      {"cup whose padding appears once expanded", Terminfo::kCup, "\\E[%i%p1%d;%p2%df$%'<'%c5>",
       "\x1b[%i%p1%d;%p2%df$%'<'%c5>", "\x1b[3;4f"},
      {"setaf of its one number, by arithmetic", Terminfo::kSetaf, "\\E[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m",
       "\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", "\x1b[38;5;9m"},
      {"setaf reading a second parameter", Terminfo::kSetaf, "\\E[3%p2%dm", "\x1b[3%dm", "\x1b[39m"},
      {"setab reading a string", Terminfo::kSetab, "\\E[4%p1%sm", "\x1b[4%dm", "\x1b[49m"},
      {"cuf taking a string's length", Terminfo::kCuf, "\\E[%p1%l%dC", "\x1b[%dC", "\x1b[9C"},
      {"cub of its one number", Terminfo::kCub, "\\E[%p1%dZ", "\x1b[%p1%dZ", "\x1b[9Z"},
      {"cuu reading a second parameter", Terminfo::kCuu, "\\E[%p2%dA", "\x1b[%dA", "\x1b[9A"},
      {"cud with padding", Terminfo::kCud, "\\E[%p1%dB$<10>", "\x1b[%p1%dB", "\x1b[9B"},
      {"el with padding", Terminfo::kEl, "\\E[K$<3>", "\x1b[K", std::nullopt},
      {"cud not there", Terminfo::kCud, nullptr, "", ""},
  };
  // Each case its own terminal: a full screen's base with that one
  // capability in it, or taken out.
  const std::pair<Terminfo::Cap, std::string> kBase[] = {
      {Terminfo::kCup, "cup=\\E[%i%p1%d;%p2%dH"},
      {Terminfo::kClear, "clear=\\E[H\\E[2J"},
      {Terminfo::kEl, "el=\\E[K"},
      {Terminfo::kCr, "cr=\\r"},
      {Terminfo::kCuf, "cuf=\\E[%p1%dC"},
      {Terminfo::kCub, "cub=\\E[%p1%dD"},
      {Terminfo::kCuu, "cuu=\\E[%p1%dA"},
      {Terminfo::kCud, "cud=\\E[%p1%dB"},
      {Terminfo::kSetaf, "setaf=\\E[3%p1%dm"},
      {Terminfo::kSetab, "setab=\\E[4%p1%dm"},
  };
  std::string source;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    source +=
        "crafted" + std::to_string(i) + "|crafted terminal " + std::to_string(i) + ",\n\tcols#80, lines#25, colors#8,";
    for (const auto& [cap, text] : kBase) {
      if (cap != c.cap) {
        source += " " + text + ",";
      } else if (c.source) {
        source += " " + text.substr(0, text.find('=') + 1) + c.source + ",";
      }
    }
    source += "\n";
  }
  ASSERT_TRUE(Compile(source)) << source;

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.name);
    const Result<Terminfo> loaded = Terminfo::Load(("crafted" + std::to_string(i)).c_str());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ((*loaded)[c.cap], c.used);
    if (c.sent) {
      EXPECT_EQ(c.cap == Terminfo::kCup ? loaded->Param(c.cap, 2, 3) : loaded->Param(c.cap, 9), *c.sent);
    }
  }
}

}  // namespace
}  // namespace brackwen
