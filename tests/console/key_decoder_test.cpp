// KeyDecoder: one table of byte strings and the keys they give, then the
// same strings cut at every offset and fed on a fake clock.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

namespace brackwen {
namespace {

using std::chrono::milliseconds;
using Time = KeyDecoder::Time;

Key K(KeyCode code) { return {code, {}}; }
Key C(const char* text) { return {KeyCode::kChar, text}; }

const Time kStart{};

std::vector<Key> Decode(const std::string& bytes, KeyDecoder decoder = {}) {
  std::vector<Key> keys;
  decoder.Feed(bytes, kStart, keys);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// Whole keys and whole terminal strings: each gives its keys, and nothing of
// it is left pending.
const Case kWhole[] = {
    {"printable", "a1 ", {C("a"), C("1"), C(" ")}},
    {"enter as CR, as LF, and as CR LF",
     "\r\r\n\n\n",
     {K(KeyCode::kEnter), K(KeyCode::kEnter), K(KeyCode::kEnter), K(KeyCode::kEnter)}},
    {"rxvt's Ctrl-F10", "\x1b[21^", {K(KeyCode::kF10)}},
    {"both backspaces", "\x7f\x08", {K(KeyCode::kBackspace), K(KeyCode::kBackspace)}},
    {"F10 xterm", "\x1b[21~", {K(KeyCode::kF10)}},
    {"F10 with shift", "\x1b[21;2~", {K(KeyCode::kF10)}},
    {"arrows normal and application",
     "\x1b[D\x1bOD\x1b[C\x1bOC",
     {K(KeyCode::kLeft), K(KeyCode::kLeft), K(KeyCode::kRight), K(KeyCode::kRight)}},
    {"ctrl-left", "\x1b[1;5D", {K(KeyCode::kLeft)}},
    {"home forms",
     "\x1b[H\x1bOH\x1b[1~\x1b[7~",
     {K(KeyCode::kHome), K(KeyCode::kHome), K(KeyCode::kHome), K(KeyCode::kHome)}},
    {"end forms",
     "\x1b[F\x1bOF\x1b[4~\x1b[8~",
     {K(KeyCode::kEnd), K(KeyCode::kEnd), K(KeyCode::kEnd), K(KeyCode::kEnd)}},
    {"delete", "\x1b[3~", {K(KeyCode::kDelete)}},
    {"control keys",
     "\x01\x05\x02\x06\x15\x0b\x0c\x03\x1a",
     {K(KeyCode::kHome), K(KeyCode::kEnd), K(KeyCode::kLeft), K(KeyCode::kRight), K(KeyCode::kKillLine),
      K(KeyCode::kKillToEnd), K(KeyCode::kRepaint), K(KeyCode::kInterrupt), K(KeyCode::kSuspend)}},
    {"other controls dropped",
     std::string("\0\a\t\x1f"
                 "a",
                 5),
     {C("a")}},
    {"unknown CSI consumed whole", "\x1b[99;9zq", {C("q")}},
    {"unknown SS3 consumed whole", "\x1bOzq", {C("q")}},
    {"linux console F1 consumed", "\x1b[[Aq", {C("q")}},
    {"mouse-like garbage", "\x1b[<0;10;5Mq", {C("q")}},
    {"ESC ESC then key", "\x1b\x1b[D", {K(KeyCode::kLeft)}},
    {"keypad digits and signs",
     "\x1bOp\x1bOq\x1bOy\x1bOn\x1bOm\x1bOk\x1bOl\x1bOj\x1bOo",
     {C("0"), C("1"), C("9"), C("."), C("-"), C("+"), C(","), C("*"), C("/")}},
    {"keypad enter", "\x1bOM", {K(KeyCode::kEnter)}},
    {"ESC before a letter: the letter acts", "\x1bxq", {C("x"), C("q")}},
    {"ESC before Enter, Backspace, Ctrl-C",
     "\x1b\r\x1b\x7f\x1b\x03",
     {K(KeyCode::kEnter), K(KeyCode::kBackspace), K(KeyCode::kInterrupt)}},
    {"cut-off CSI, then Left", "\x1b[\x1b[D", {K(KeyCode::kLeft)}},
    {"Enter inside a cut sequence", "\x1b[2\r", {K(KeyCode::kEnter)}},
    {"Ctrl-C inside a string", "\x1b]11;rgb\x03", {K(KeyCode::kInterrupt)}},
    {"OSC colour reply with ST",
     "A\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\"
     "B",
     {C("A"), C("B")}},
    {"OSC with BEL",
     "A\x1b]0;title\a"
     "B",
     {C("A"), C("B")}},
    {"DCS, APC, PM, SOS",
     "\x1bP1+r544e\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\"
     "B",
     {C("B")}},
    {"string holding UTF-8",
     "\x1b]2;\xe2\x80\x9c"
     "x\xe2\x80\x9d\a"
     "B",
     {C("B")}},
    {"8-bit string in UTF-8, ended by U+009C",
     "\xc2\x9d"
     "0;t\xc2\x9c"
     "B",
     {C("B")}},
    {"device attributes of 38 bytes",
     "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c"
     "B",
     {C("B")}},
    {"cursor position report",
     "\x1b[12;40R"
     "B",
     {C("B")}},
    {"8-bit CSI as U+009B",
     "\xc2\x9b"
     "21~",
     {K(KeyCode::kF10)}},
    {"8-bit CSI as a raw byte",
     "\x9b"
     "D",
     {K(KeyCode::kLeft)}},
    {"a stray ST",
     "\x1b\\"
     "B",
     {C("B")}},
    {"utf-8 characters",
     "\xc3\xa9\xe2\x96\x91\xf0\x9f\x99\x82",
     {C("\xc3\xa9"), C("\xe2\x96\x91"), C("\xf0\x9f\x99\x82")}},
    {"broken utf-8 dropped",
     "\xc3"
     "a\x80"
     "b",
     {C("a"), C("b")}},
};

TEST(KeyDecoderTest, BytesToKeys) {
  for (const Case& c : kWhole) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.Feed(c.bytes, kStart, keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.Pending());
  }
}

// Every string above cut in two at every offset, the second part coming
// at once, just within the wait, or after it. Within the wait the bytes
// decide, and the result is the same as whole; after it, what was cut off
// is gone and the rest is read afresh.
TEST(KeyDecoderTest, CutAtEveryOffsetOnAFakeClock) {
  const milliseconds under = KeyDecoder::kWait - milliseconds(1);
  const milliseconds over = KeyDecoder::kWait + milliseconds(1);
  for (const Case& c : kWhole) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const std::string head = c.bytes.substr(0, cut);
      const std::string tail = c.bytes.substr(cut);
      const std::vector<Key> head_keys = Decode(head);
      for (const milliseconds delay : {milliseconds(0), under, over}) {
        SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut) + " after " +
                     std::to_string(delay.count()) + " ms");
        KeyDecoder decoder;
        std::vector<Key> keys;
        decoder.Feed(head, kStart, keys);
        decoder.Timeout(kStart + delay, keys);
        decoder.Feed(tail, kStart + delay, keys);
        if (delay < KeyDecoder::kWait) {
          EXPECT_EQ(keys, c.keys);
        } else {
          std::vector<Key> fresh = head_keys;
          for (const Key& key : Decode(tail)) fresh.push_back(key);
          EXPECT_EQ(keys, fresh);
        }
        EXPECT_FALSE(decoder.Pending());
      }
    }
  }
}

TEST(KeyDecoderTest, EachByteJustWithinTheWaitOfTheLast) {
  for (const Case& c : kWhole) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    std::vector<Key> keys;
    Time now = kStart;
    for (char byte : c.bytes) {
      decoder.Timeout(now, keys);
      decoder.Feed(std::string(1, byte), now, keys);
      now += KeyDecoder::kWait - milliseconds(1);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyDecoderTest, ALoneEscWaitsAndIsThenDropped) {
  // Half a second, as the keys are documented: the tests below derive
  // their delays from the constant, so only this line holds it.
  EXPECT_EQ(KeyDecoder::kWait, milliseconds(500));
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", kStart, keys);
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), kStart + KeyDecoder::kWait);
  decoder.Timeout(kStart + KeyDecoder::kWait - milliseconds(1), keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Timeout(kStart + KeyDecoder::kWait, keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_FALSE(decoder.Deadline().has_value());
  decoder.Feed("[D", kStart + KeyDecoder::kWait, keys);  // now plain characters
  EXPECT_EQ(keys, (std::vector<Key>{C("["), C("D")}));
}

// The C locale: a byte from 0xa0 is a character as typed, 0x80-0x9f are C1
// controls, and what is valid multi-byte UTF-8 stays one key (refused
// later as a character the record cannot hold), never a lead byte and a C1.
TEST(KeyDecoderTest, SingleByteLocale) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } kCases[] = {
      {"a byte of its own",
       "A\xb1"
       "B",
       {C("A"), C("\xb1"), C("B")}},
      {"the highest and lowest", "\xa0\xff", {C("\xa0"), C("\xff")}},
      {"UTF-8 \u00e9", "\xc3\xa9", {C("\xc3\xa9")}},
      {"a lead byte then ASCII",
       "\xc3"
       "B",
       {C("\xc3"), C("B")}},
      {"U+009B is one character, not a CSI",
       "\xc2\x9b"
       "D",
       {C("\xc2\x9b"), C("D")}},
      {"a continuation byte alone",
       "\xb0\x9b"
       "D",
       {C("\xb0"), K(KeyCode::kLeft)}},
      {"an overlong form", "\xe0\x80\xaf", {C("\xe0"), C("\xaf")}},
      {"a string control",
       "\x9d"
       "0;x\x9c"
       "a",
       {C("a")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.set_utf8(false);
    EXPECT_EQ(Decode(c.bytes, decoder), c.keys);
  }
  // A lead byte that nothing follows is a character once the wait is over.
  KeyDecoder decoder;
  decoder.set_utf8(false);
  std::vector<Key> keys;
  decoder.Feed("\xc3", kStart, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Timeout(kStart + KeyDecoder::kWait, keys);
  EXPECT_EQ(keys, (std::vector<Key>{C("\xc3")}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoderTest, TerminfoSequencesTakeThePlaceOfBuiltInOnes) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1bOq", KeyCode::kEnd);
  decoder.AddSequence("\x1bOx", KeyCode::kF10);      // vt100's F10 is keypad 8: the digit wins
  decoder.AddSequence("\x08", KeyCode::kBackspace);  // not a sequence: ignored
  EXPECT_EQ(Decode("\x1bOq\x1bOx\x1bOp\x1b[21~", decoder),
            (std::vector<Key>{K(KeyCode::kEnd), C("8"), C("0"), K(KeyCode::kF10)}));
}

}  // namespace
}  // namespace brackwen
