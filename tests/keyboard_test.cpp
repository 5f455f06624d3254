/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the keys that come out, in order, with the
 * expected list. The decoder keeps an unfinished sequence between calls to Feed, so the tests also
 * cover a sequence that arrives byte by byte and one given up through Timeout. Settings such as
 * the locale or added sequences are made on a decoder first, which is then handed to Decode.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

Key K(KeyCode code) { return {code, {}}; }
Key C(const char* text) { return {KeyCode::kChar, text}; }

// Takes the decoder by value, so a test's settings apply but its own decoder stays unchanged.
// Bytes still pending at the end are lost with the copy.
std::vector<Key> Decode(const std::string& bytes, KeyDecoder decoder = {}) {
  std::vector<Key> keys;
  decoder.Feed(bytes, keys);
  return keys;
}

// Rows for sequences that give no key end in a plain q or a. That letter must come out alone: a
// decoder that stopped too early would leak bytes before it, and one that read too far would
// swallow it.
TEST(KeyDecoderTest, BytesToKeys) {
  const struct {
    const char* name;
    // A std::string, so that a row can hold a NUL byte by giving its length, as the row of dropped
    // controls does.
    std::string bytes;
    std::vector<Key> keys;
  } kCases[] = {
      {"printable", "a1 ", {C("a"), C("1"), C(" ")}},
      {"enter as CR and LF", "\r\n", {K(KeyCode::kEnter), K(KeyCode::kEnter)}},
      {"both backspaces", "\x7f\x08", {K(KeyCode::kBackspace), K(KeyCode::kBackspace)}},
      {"F10 xterm", "\x1b[21~", {K(KeyCode::kF10)}},
      {"F10 with shift", "\x1b[21;2~", {K(KeyCode::kF10)}},
      {"F10 vt100", "\x1bOx", {K(KeyCode::kF10)}},
      {"arrows normal and application", "\x1b[D\x1bOD\x1b[C\x1bOC",
       {K(KeyCode::kLeft), K(KeyCode::kLeft), K(KeyCode::kRight), K(KeyCode::kRight)}},
      {"ctrl-left", "\x1b[1;5D", {K(KeyCode::kLeft)}},
      {"home forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~",
       {K(KeyCode::kHome), K(KeyCode::kHome), K(KeyCode::kHome), K(KeyCode::kHome)}},
      {"end forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~",
       {K(KeyCode::kEnd), K(KeyCode::kEnd), K(KeyCode::kEnd), K(KeyCode::kEnd)}},
      {"delete", "\x1b[3~", {K(KeyCode::kDelete)}},
      {"control keys", "\x01\x05\x02\x06\x15\x0b\x0c\x03\x1a",
       {K(KeyCode::kHome), K(KeyCode::kEnd), K(KeyCode::kLeft), K(KeyCode::kRight), K(KeyCode::kKillLine),
        K(KeyCode::kKillToEnd), K(KeyCode::kRepaint), K(KeyCode::kInterrupt), K(KeyCode::kSuspend)}},
      {"other controls dropped", std::string("\0\a\t\x1f" "a", 5), {C("a")}},
      {"unknown CSI consumed whole", "\x1b[99;9zq", {C("q")}},
      {"unknown SS3 consumed whole", "\x1bOzq", {C("q")}},
      {"linux console F1 consumed", "\x1b[[Aq", {C("q")}},
      {"alt+key consumed", "\x1bxq", {C("q")}},
      {"mouse-like garbage", "\x1b[<0;10;5Mq", {C("q")}},
      {"ESC ESC then key", "\x1b\x1b[D", {K(KeyCode::kLeft)}},
      {"utf-8 characters", "\xc3\xa9\xe2\x96\x91", {C("\xc3\xa9"), C("\xe2\x96\x91")}},
      {"broken utf-8 dropped", "\xc3" "a\x80" "b", {C("a"), C("b")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : std::string("\x1b[21~")) {
    // The cast keeps a byte from 0x80 up from turning negative where char is signed.
    decoder.Feed(static_cast<unsigned char>(c), keys);
  }
  EXPECT_EQ(keys, std::vector<Key>{K(KeyCode::kF10)});
  // The final ~ completes the sequence, so nothing may be left waiting for a timeout.
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoderTest, LoneEscIsDroppedWhenTheTimeoutPasses) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(decoder.Pending());
  // Without this call the next two bytes would complete ESC [ D, which is the left arrow.
  decoder.Timeout();
  decoder.Feed("[D", keys);  // now plain characters, not the rest of a sequence
  EXPECT_EQ(keys, (std::vector<Key>{C("["), C("D")}));
}

TEST(KeyDecoderTest, SingleByteLocaleTakesEachHighByteAsACharacter) {
  KeyDecoder decoder;
  decoder.set_utf8(false);
  // In UTF-8, 0xe9 would open a three-byte character and wait for more; here each byte is a key at
  // once.
  EXPECT_EQ(Decode("\xe9\xb0", decoder), (std::vector<Key>{C("\xe9"), C("\xb0")}));
}

TEST(KeyDecoderTest, TerminfoSequencesAreAdded) {
  KeyDecoder decoder;
  // Has to come before Decode, which works on a copy of the decoder as it is at the call.
  decoder.AddSequence("\x1bOq", KeyCode::kEnd);
  EXPECT_EQ(Decode("\x1bOq", decoder), std::vector<Key>{K(KeyCode::kEnd)});
}

}  // namespace
}  // namespace brackwen
