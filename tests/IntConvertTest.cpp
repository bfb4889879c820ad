/*
 * Runs one table of strings through both TryStrToInt and StrToIntDef, where nullopt marks text
 * that must not convert.
 */
#include "text/IntConvert.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct Case {
  const char *text;
  std::optional<std::int32_t> expected;
};

class IntConvert : public ::testing::TestWithParam<Case> {};

TEST_P(IntConvert, ConvertsOrFails) {
  const auto &c = GetParam();
  EXPECT_EQ(TryStrToInt(c.text), c.expected) << '"' << c.text << '"';
  // No row expects -77, so a returned default cannot pass for a converted number; -1 would not do,
  // as "$FFFFFFFF" yields it.
  EXPECT_EQ(StrToIntDef(c.text, -77), c.expected.value_or(-77)) << '"' << c.text << '"';
}

// Hex digits may fill all 32 bits, so "$FFFFFFFF" is -1, while decimal text must fit the signed
// range. A sign goes before the prefix: "-$10" is -16 but "0x-1" fails. Spaces may lead but not
// trail, and a leading tab is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, IntConvert,
    ::testing::Values(Case{"7", 7}, Case{"  7", 7}, Case{"+7", 7}, Case{"-7", -7}, Case{" -12", -12},
                      Case{"0x20", 32}, Case{"0X20", 32}, Case{"$A", 10}, Case{"$a", 10}, Case{"x1F", 31},
                      Case{"X1f", 31}, Case{"-$10", -16}, Case{"007", 7}, Case{"2147483647", 2147483647},
                      Case{"-2147483648", INT32_MIN}, Case{"$7FFFFFFF", 2147483647}, Case{"$FFFFFFFF", -1},
                      Case{"0xFFFFFFFF", -1},
                      // failures
                      Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"-", std::nullopt},
                      Case{"+-1", std::nullopt}, Case{"--1", std::nullopt}, Case{"12px", std::nullopt},
                      Case{"7 ", std::nullopt}, Case{"\t7", std::nullopt}, Case{"1 2", std::nullopt},
                      Case{"$", std::nullopt}, Case{"0x", std::nullopt}, Case{"$G", std::nullopt},
                      Case{"0x-1", std::nullopt}, Case{"2147483648", std::nullopt},
                      Case{"-2147483649", std::nullopt}, Case{"$100000000", std::nullopt},
                      Case{"99999999999999999999", std::nullopt}, Case{"1.5", std::nullopt},
                      Case{"1e3", std::nullopt}));

} // namespace
} // namespace orvane
