// Which command row takes a line, and the object name a pick-up gets.
#include <gtest/gtest.h>

#include <ostream>

#include "actions/PickUp.h"
#include "game/CommandReader.h"

namespace {

struct LineCase {
  const char* Line;
  int Row;
  const char* ObjectName;  // what PickUp gets, for the pick-up rows
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.Line << '"'; }

class CommandMatching : public testing::TestWithParam<LineCase> {};

TEST_P(CommandMatching, TakesTheLineInTheRightRowWithTheRightName) {
  const LineCase& c = GetParam();
  const std::string line = c.Line;
  EXPECT_EQ(CommandRowFor(line), c.Row);
  if (c.Row == 5) {
    EXPECT_EQ(CutObjectName(line, 4), c.ObjectName);
  } else if (c.Row == 6) {
    EXPECT_EQ(CutObjectName(line, 2), c.ObjectName);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandMatching,
    testing::Values(LineCase{"e", 1, ""}, LineCase{"w", 2, ""}, LineCase{"s", 3, ""}, LineCase{"n", 4, ""},
                    LineCase{"get coins", 5, "coins"}, LineCase{"g coins", 6, "coins"}, LineCase{"get", 7, ""},
                    LineCase{"g", 7, ""}, LineCase{"get ", 5, "coins"}, LineCase{"get    ", 5, "coins"},
                    LineCase{"g ", 6, "coins"}, LineCase{"g   ", 6, "coins"}, LineCase{"get   coins  ", 5, "coins"},
                    LineCase{"g  coins ", 6, "coins"}, LineCase{"get gold coins", 5, "gold coins"},
                    LineCase{"get  gold  coins ", 5, "gold  coins"}, LineCase{"get Coins", 5, "Coins"},
                    LineCase{"g x", 6, "x"}, LineCase{"get \tcoins", 5, "\tcoins"},
                    LineCase{"get coins\t", 5, "coins\t"}, LineCase{"gets", 12, ""}, LineCase{"getcoins", 12, ""},
                    LineCase{"get\tcoins", 12, ""}, LineCase{"get\t", 12, ""}, LineCase{"fight", 8, ""},
                    LineCase{"flee", 9, ""}, LineCase{"drop", 10, ""}, LineCase{"quit", 11, ""}, LineCase{"E", 12, ""},
                    LineCase{" e", 12, ""}, LineCase{"e ", 12, ""}, LineCase{"", 12, ""}, LineCase{"ge", 12, ""},
                    LineCase{"Fight", 12, ""}, LineCase{"quit ", 12, ""}, LineCase{" get coins", 12, ""},
                    LineCase{"e\r", 12, ""}));

}  // namespace
