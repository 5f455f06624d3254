// LineView as a pure table: a script of screen changes and updates in, the
// stream of lines out, in the manner of a terminal library's script tests.
// Each step changes the screen, then asks the view for its text.
#include "console/line_view.h"

#include <gtest/gtest.h>

#include <functional>

namespace brackwen {
namespace {

using Prompt = LineView::Prompt;
using Moment = LineView::Moment;

struct Step {
  std::function<void(Screen&)> change;
  Prompt prompt = Prompt::kIfChanged;
  Moment moment = Moment::kWaiting;
  std::string out;  // what the update sends
};

// An entry typed at the cursor, as the terminal has echoed it.
std::function<void(Screen&)> Typed(const std::string& entry) {
  return [entry](Screen& s) {
    s.Write(entry);
    s.LineEnd();
  };
}

std::function<void(Screen&)> Prompted(int row, const std::string& prompt) {
  return [row, prompt](Screen& s) {
    s.MoveCursor(row, 1);
    s.Write(prompt);
  };
}

TEST(LineViewTest, ScreensBecomeLines) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kScripts[] = {
      {"rows then the prompt up to the cursor",
       {{[](Screen& s) {
           s.Write("title");
           s.LineEnd();
           s.LineEnd();
           s.Write("Name:");
         },
         Prompt::kIfChanged, Moment::kWaiting, "title\nName:"}}},
      {"an echoed entry is not sent again; the next prompt is",
       {{Prompted(1, "A:"), Prompt::kIfChanged, Moment::kWaiting, "A:"},
        {[](Screen& s) {
           Typed("1")(s);
           s.Write("B:");
         },
         Prompt::kAgain, Moment::kWaiting, "B:"}}},
      {"a prompt given again on an unchanged row",
       {{Prompted(1, "A:"), Prompt::kIfChanged, Moment::kWaiting, "A:"},
        {[](Screen& s) { s.MoveCursor(1, 3); }, Prompt::kIfChanged, Moment::kWaiting, ""},
        {[](Screen&) {}, Prompt::kAgain, Moment::kWaiting, "A:"}}},
      {"scrolled rows are not sent twice",
       {{[](Screen& s) {
           s.SetWindow(1, 2);
           s.Write("one");
           s.LineEnd();
           s.Write("Q:");
         },
         Prompt::kIfChanged, Moment::kWaiting, "one\nQ:"},
        {[](Screen& s) {
           s.Write("y");
           s.LineEnd();  // scrolls: "Q:y" moves up to row 1
           s.Write("Q:");
         },
         Prompt::kAgain, Moment::kWaiting, "Q:"}}},
      {"a cleared window sends nothing to clear",
       {{Prompted(3, "C:"), Prompt::kIfChanged, Moment::kWaiting, "C:"},
        {[](Screen& s) { s.ClearWindow(); }, Prompt::kIfChanged, Moment::kWaiting, ""}}},
      {"the end sends the changed rows, the cursor's row as a line",
       {{Prompted(1, "A:"), Prompt::kIfChanged, Moment::kWaiting, "A:"},
        {[](Screen& s) {
           s.MoveCursor(5, 1);
           s.Write("done");
         },
         Prompt::kIfChanged, Moment::kEnd, "done\n"}}},
      // Record bytes go out in the terminal's encoding, never raw: 0x82 is
      // é and 0x9b is ¢, where raw they would be a C1 control and a CSI.
      {"the code page in the terminal's encoding",
       {{[](Screen& s) {
           s.Write("caf\x82 \x9b");
           s.LineEnd();
           s.Write("> ");
         },
         Prompt::kIfChanged, Moment::kWaiting, "caf\xc3\xa9 \xc2\xa2\n> "}}},
  };
  const Charset utf8("UTF-8");
  for (const auto& script : kScripts) {
    SCOPED_TRACE(script.name);
    Screen screen;
    LineView view(utf8);
    for (size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = script.steps[i];
      step.change(screen);
      EXPECT_EQ(view.Update(screen, step.prompt, step.moment), step.out);
    }
  }
}

// An answer typed ahead of its prompt is said after the prompt.
TEST(LineViewTest, AnAnswerTypedAheadFollowsItsPrompt) {
  const Charset utf8("UTF-8");
  Screen screen;
  LineView view(utf8);
  screen.Write("Line1:");
  EXPECT_EQ(view.Update(screen, Prompt::kIfChanged, Moment::kWaiting), "Line1:");
  screen.Write("caf\x82");
  EXPECT_EQ(view.TypedAhead(screen), "caf\xc3\xa9\n");
  screen.LineEnd();
  screen.Write("Line2:");
  EXPECT_EQ(view.Update(screen, Prompt::kAgain, Moment::kWaiting), "Line2:") << "the answer is not sent twice";
}

}  // namespace
}  // namespace brackwen
