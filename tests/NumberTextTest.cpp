/*
 * Checks ParseNumberText against the report's notation: an optional minus, ASCII digits and a
 * comma as decimal separator, with the count of digits after the comma returned as decimals.
 * Leading zeros, dots, blanks, exponents, a lone sign or comma, a trailing comma, an empty text,
 * signs and digits of other scripts and sixteen-digit numbers are refused.
 */
#include "report/NumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTextTest, NumbersInTheReportsNotationAndNothingElse) {
    struct Case {
        const char* text;
        bool number;
        double value;
        int decimals;
    };
    // An empty integer part is accepted (",5" gives 0.5 with one decimal, "-,3" gives -0.3), an
    // empty fraction is not ("5,").
    const Case cases[] = {
        {"2345,68", true, 2345.68, 2}, {"120,5", true, 120.5, 1}, {"2345,0", true, 2345.0, 1},
        {"120", true, 120, 0},          {"0", true, 0, 0},         {"0,25", true, 0.25, 2},
        {"-3,5", true, -3.5, 1},        {"007", false, 0, 0},      {"2345.68", false, 0, 0},
        {"1 234", false, 0, 0},         {"- 2 -", false, 0, 0},    {"1e5", false, 0, 0},
        {",5", true, 0.5, 1},           {"-,3", true, -0.3, 1},    {",25", true, 0.25, 2},
        {",", false, 0, 0},             {"-,", false, 0, 0},       {"-", false, 0, 0},
        {"5,", false, 0, 0},            {"", false, 0, 0},
        {" 12", false, 0, 0},           {"№", false, 0, 0},        {"٣", false, 0, 0},
        {"1234567890123456", false, 0, 0},  // more digits than a double holds exactly
    };
    for (const Case& c : cases) {
        const std::optional<NumberText> parsed = ParseNumberText(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.number) << c.text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->value, c.value) << c.text;
            EXPECT_EQ(parsed->decimals, c.decimals) << c.text;
        }
    }
}

}  // namespace
