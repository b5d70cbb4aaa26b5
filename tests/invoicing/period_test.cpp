#include "invoicing/period.h"

#include <gtest/gtest.h>

namespace zbpv {
namespace {

TEST(PeriodOf, CalendarYearMonthWithIsoWeek) {
    struct Case {
        int y, m, d;
        TPeriod expected;
    };
    const Case cases[] = {
        {2008, 12, 29, {2008, 12, 1, 4}},  // ISO week 1 of 2009, calendar year stays 2008
        {2010, 1, 3, {2010, 1, 53, 1}},    // week 53 of 2009
        {2021, 1, 1, {2021, 1, 53, 1}},    // Friday: week 53 of 2020
        {2015, 12, 31, {2015, 12, 53, 4}}, // a year with 53 weeks
        {2007, 4, 1, {2007, 4, 13, 2}},    {2007, 9, 30, {2007, 9, 39, 3}}, {2007, 10, 1, {2007, 10, 40, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodOf(EncodeDate(c.y, c.m, c.d)), c.expected) << c.y << "-" << c.m << "-" << c.d;
}

TEST(PeriodOf, EmptyDateIsTheZeroDate) {
    const TPeriod zero{1899, 12, 52, 4};
    EXPECT_EQ(PeriodOf(TDateTime(0)), zero);
    EXPECT_EQ(PeriodOf(Variant()), zero);
    // A time of day does not move the date.
    EXPECT_EQ(PeriodOf(Variant::FromDateTime(EncodeDate(2007, 4, 1) + 0.75)), (TPeriod{2007, 4, 13, 2}));
}

} // namespace
} // namespace zbpv
