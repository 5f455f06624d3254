// TextConsole: the console operations, the checkpoints at which the ways
// out act, and the pump from the key source through the decoder.
#include "console/text_console.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "console/line_editor.h"
#include "text/number.h"

namespace brackwen {

TextConsole::TextConsole(KeySource& keys, Display& display, const Charset& charset)
    : keys_(keys), display_(display), charset_(charset) {
  for (const KeyString& key : keys_.KeyStrings()) decoder_.AddSequence(key.bytes, key.code);
  // Whether a byte from 0x80 up starts a UTF-8 character or is one of its
  // own is the locale's to say; below 0x80 the two read alike.
  decoder_.set_utf8(charset_.IsUtf8());
}

void TextConsole::SetWindow(int top, int bottom) {
  Checkpoint();
  screen_.SetWindow(top, bottom);
}

void TextConsole::ClearWindow() {
  Checkpoint();
  screen_.ClearWindow();
}

void TextConsole::MoveCursor(int row, int column) {
  Checkpoint();
  screen_.MoveCursor(row, column);
}

// The items of one printed row go out together: the trap is acted on only
// where a row begins.
void TextConsole::PrintText(std::string_view text, LineEnd line_end) {
  if (screen_.cursor_column() == 1) Checkpoint();
  screen_.Write(text);
  if (line_end == LineEnd::kEnd) screen_.LineEnd();
}

void TextConsole::PrintSpaces(int count) {
  PrintText(std::string(static_cast<size_t>(std::max(count, 0)), ' '), LineEnd::kNone);
}

void TextConsole::PrintNumber(std::int16_t value, LineEnd line_end) { PrintText(std::to_string(value), line_end); }

std::int16_t TextConsole::ReadNumber(std::string_view prompt, int low, int high) {
  std::int16_t value = 0;
  ReadEntry(prompt, 0, &value, low, high);
  return value;
}

std::string TextConsole::ReadText(std::string_view prompt, int width) {
  std::string entry = ReadEntry(prompt, static_cast<size_t>(std::max(width, 0)), nullptr);
  if (width > 0) entry.resize(static_cast<size_t>(width), ' ');
  return entry;
}

std::string TextConsole::ReadEntry(std::string_view prompt, size_t width, std::int16_t* number, int low, int high) {
  Checkpoint();
  screen_.Write(prompt);
  // The entry never runs past column 80.
  const size_t room = static_cast<size_t>(std::max(kColumns + 1 - screen_.cursor_column(), 0));
  LineEditor editor(screen_, width > 0 ? std::min(width, room) : room);
  Narration* const narration = display_.narration();
  const bool echoes = narration != nullptr;  // a stream of lines is typed in canonical mode
  for (;;) {
    if (narration) narration->EntryStarted(screen_);
    // What has come by now was typed, and echoed, before the prompt showed.
    if (echoes) Pump(false);
    bool cut = false;
    bool waited = false;
    std::string lacking;  // a character the code page lacks, in a line already echoed
    for (;;) {
      const Key key = NextKey(&waited);
      unsigned char character = 0;
      if (key.code == KeyCode::kChar) {
        const auto converted = charset_.ToRecord(key.text);
        if (!converted) {
          // A screen never shows it; a line the terminal echoed has it.
          if (echoes && lacking.empty()) lacking = key.text;
          continue;
        }
        character = *converted;
        if (narration && editor.full() && !std::exchange(cut, true)) narration->EntryCut(editor.text().size());
      }
      if (editor.Feed(key.code, character) == LineEditor::Result::kDone) break;
    }
    if (narration) narration->EntryTaken(screen_, !waited);
    std::string fault;
    if (!lacking.empty()) {
      fault = "'" + lacking + "' is not in code page 437";
    } else if (number && !ParseNumber(editor.text(), number)) {
      fault = NumberFault(editor.text(), low, high);
    }
    if (fault.empty()) break;
    if (narration) narration->AskedAgain(fault);
    editor.Clear();
  }
  screen_.LineEnd();
  return editor.text();
}

void TextConsole::TrapKey(KeyCode key) {
  trap_key_ = key;
  trap_armed_ = true;
}

void TextConsole::EndProgram() { display_.RenderLast(screen_); }

void TextConsole::Poll() {
  Pump(false);
  while (!typed_ahead_.empty()) {
    const Key key = std::move(typed_ahead_.front());
    typed_ahead_.pop_front();
    if (IsWayOut(key)) ActOnWayOut(key);
  }
}

void TextConsole::Checkpoint() {
  // Keys are read as the dialogue takes them: past this many typed ahead,
  // the rest waits in the terminal's own buffer, however much is pasted.
  constexpr size_t kMaxTypedAhead = 256;
  if (typed_ahead_.size() < kMaxTypedAhead) Pump(false);
  while (!typed_ahead_.empty() && IsWayOut(typed_ahead_.front())) {
    const Key key = std::move(typed_ahead_.front());
    typed_ahead_.pop_front();
    ActOnWayOut(key);
  }
}

Key TextConsole::NextKey(bool* waited) {
  for (;;) {
    while (typed_ahead_.empty()) {
      *waited = true;
      Pump(true);
    }
    Key key = std::move(typed_ahead_.front());
    typed_ahead_.pop_front();
    if (!IsWayOut(key)) return key;
    ActOnWayOut(key);
  }
}

bool TextConsole::IsWayOut(const Key& key) const {
  return (trap_armed_ && key.code == trap_key_) || key.code == KeyCode::kInterrupt || key.code == KeyCode::kSuspend;
}

void TextConsole::ActOnWayOut(const Key& key) {
  if (trap_armed_ && key.code == trap_key_) {
    // Nothing typed after a way out is acted on.
    typed_ahead_.clear();
    throw ConsoleStop{ConsoleStop::Cause::kTrap};
  }
  if (key.code == KeyCode::kInterrupt) {
    typed_ahead_.clear();
    throw ConsoleStop{ConsoleStop::Cause::kInterrupt};
  }
  display_.Suspend();
}

void TextConsole::Pump(bool wait) {
  if (wait) display_.Render(screen_);
  std::string bytes;
  int signal = 0;
  int timeout = 0;
  const std::optional<KeyDecoder::Time> deadline = decoder_.Deadline();
  if (wait && deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - keys_.Now()).count();
    timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
  } else if (wait) {
    timeout = -1;
  }
  switch (keys_.Read(bytes, timeout, &signal)) {
    case InputStatus::kData:
      break;
    case InputStatus::kTimeout: {
      // A wait that ran to the deadline ends what never completed.
      std::vector<Key> keys;
      decoder_.Timeout(wait && deadline ? std::max(keys_.Now(), *deadline) : keys_.Now(), keys);
      Queue(keys);
      return;
    }
    case InputStatus::kClosed:
      throw ConsoleStop{ConsoleStop::Cause::kHangup};
    case InputStatus::kSignal:
      throw ConsoleStop{ConsoleStop::Cause::kSignal, signal};
    // The next render repaints from the screen, which stays the truth.
    case InputStatus::kResized:
      display_.Resized();
      return;
    case InputStatus::kContinued:
      display_.Continued();
      return;
    case InputStatus::kSuspend:
      display_.Suspend();
      return;
  }
  std::vector<Key> keys;
  decoder_.Feed(bytes, keys_.Now(), keys);
  Queue(keys);
}

void TextConsole::Queue(std::vector<Key>& keys) {
  // Nobody types into what they cannot see: while the screen is hidden,
  // only the ways out act.
  const bool shown = display_.Shows();
  for (Key& key : keys) {
    if (key.code == KeyCode::kRepaint) {
      display_.Repaint();
    } else if ((key.code != KeyCode::kF10 || trap_armed_) && (shown || IsWayOut(key))) {
      typed_ahead_.push_back(std::move(key));  // F10 before the trap is armed means nothing
    }
  }
}

}  // namespace brackwen
