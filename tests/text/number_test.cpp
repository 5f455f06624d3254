// Numbers as the operator writes them: ParseNumber's 16 bits, the words of
// NumberFault, WholeNumber's shortest form of any size, and WholeValue's
// judgement of a JSON number's text by its exact value.
#include "text/number.h"

#include <gtest/gtest.h>

#include <optional>

namespace brackwen {
namespace {

TEST(NumberTest, SixteenBitsWithBlanksAndASign) {
  const struct {
    const char* entry;
    std::optional<std::int16_t> value;
  } kCases[] = {
      {"0", 0},
      {"42", 42},
      {"  42  ", 42},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"007", 7},
      {"000000000012", 12},  // zeros do not make it long
      {"32767", 32767},
      {"-32768", -32768},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"65536", std::nullopt},  // not wrapped round to 0
      {"4294967297", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1e2", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.entry + "'");
    std::int16_t value = 99;
    EXPECT_EQ(ParseNumber(c.entry, &value), c.value.has_value());
    EXPECT_EQ(value, c.value.value_or(99)) << "left alone when it is no number";
  }
}

TEST(NumberTest, FaultsInTheReadersWords) {
  const struct {
    const char* entry;
    int low, high;
    const char* fault;
  } kCases[] = {
      {"12", INT16_MIN, INT16_MAX, ""},
      {"  -32768 ", INT16_MIN, INT16_MAX, ""},
      {"300", 0, 255, ""},  // a 16-bit number: the field's range is judged elsewhere
      {"", INT16_MIN, INT16_MAX, "empty"},
      {"   ", 0, 15, "empty"},
      {"12a", 0, 15, "not a whole number"},
      {"-", 0, 15, "not a whole number"},
      {"1.5", 0, 15, "not a whole number"},
      {"99999", INT16_MIN, INT16_MAX, "99999 is not -32768 to 32767"},
      {"99999", 0, 255, "99999 is not 0 to 255"},
      {"+004294967297", 0, 15, "4294967297 is not 0 to 15"},
      {"-32769", 0, 7, "-32769 is not 0 to 7"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.entry + "'");
    EXPECT_EQ(NumberFault(c.entry, c.low, c.high), c.fault);
  }
}

TEST(NumberTest, WholeNumbersOfAnySizeInTheirShortestForm) {
  const struct {
    const char* entry;
    std::optional<std::string> whole;
  } kCases[] = {
      {"7", "7"},
      {"+007", "7"},
      {" -5 ", "-5"},
      {"-0", "0"},
      {"-000", "0"},
      {"0000", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-00099999999999", "-99999999999"},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"--1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"1 000", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.entry + "'");
    EXPECT_EQ(WholeNumber(c.entry), c.whole);
  }
}

// Judged from the digits and the exponent, never through a double: a
// fraction too small for a double to see is still a fraction, and an
// exponent of any size neither wraps nor waits.
TEST(NumberTest, AJsonNumberIsWholeByItsValue) {
  const struct {
    const char* text;
    std::optional<std::string> whole;
  } kCases[] = {
      {"3", "3"},
      {"3.0", "3"},
      {"-3.0", "-3"},
      {"1e1", "10"},
      {"1E1", "10"},
      {"1e+1", "10"},
      {"300e-2", "3"},
      {"100e-2", "1"},
      {"0.03e2", "3"},
      {"0.5e1", "5"},
      {"1.5e1", "15"},
      {"00.30e1", "3"},
      {"1000000000000000000000e-21", "1"},
      {"32767.000", "32767"},
      {"-32768", "-32768"},
      {"-0.0", "0"},
      {"0e400", "0"},
      {"0.0e-5", "0"},
      {"999999", "999999"},
      {"1.5", std::nullopt},
      {"25e-1", std::nullopt},
      {"10e-2", std::nullopt},
      {"3.0000000000000001", std::nullopt},
      {"1e-400", std::nullopt},
      {"1e-99999999999999999999", std::nullopt},
      // More than six digits: past every 16-bit range, and never written out.
      {"1234567", "1000000"},
      {"1e6", "1000000"},
      {"1e400", "1000000"},
      {"-1e400", "-1000000"},
      {"1e99999999999999999999", "1000000"},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"e1", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1x", std::nullopt},
      {"1e1x", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(WholeValue(c.text), c.whole);
  }
}

}  // namespace
}  // namespace brackwen
