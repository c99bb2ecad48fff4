#include "update/update_interval.h"

#include <gtest/gtest.h>

namespace {

QDateTime Local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(UpdateInterval, ComparesOnlyTheDayOfTheMonth)
{
    struct Case
    {
        const char* stored;
        QDateTime now;
        bool due;
    };
    const Case cases[] = {
        // Empty: 2010/10/01 00:00:00 stands in, so the 1st of any month has no check.
        {"", Local(2010, 11, 1), false},
        {"", Local(2026, 12, 1, 23, 59, 59), false},
        {"", Local(2010, 11, 2), true},
        {"2010/10/05 09:00:00", Local(2010, 11, 5, 8), false},
        {"2010/10/05 09:00:00", Local(2010, 10, 6, 0, 0, 1), true},
        {"2010/10/05 23:59:00", Local(2010, 10, 6, 0, 0, 0), true},
        // Normalised: 30 February 2011 is 2 March, with the time of day 00:00:00.
        {"2011/2/30", Local(2011, 3, 2), false},
        {"2011/2/30", Local(2011, 2, 28), true},
        {"2011/2/30", Local(2011, 4, 30), true},
        // Reading stops at the first field that does not match; the rest keep 2010/10/01.
        {"2010 /11/5", Local(2012, 7, 1), false},
        {"garbage", Local(2012, 7, 1), false},
        {"2010/11", Local(2012, 7, 1), false},
        {"2010/11/5x", Local(2012, 7, 5), false},
        {" 2010/ 11/ 5  7:8:9", Local(2012, 7, 5), false},
        {"2010/11/5 7:x", Local(2012, 7, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " on " + c.now.toString().toStdString());
        bool unreadable = true;
        EXPECT_EQ(IsUpdateCheckDue(QString::fromUtf8(c.stored), c.now, &unreadable), c.due);
        EXPECT_FALSE(unreadable);
    }
}

TEST(UpdateInterval, ReadsFieldsLikeScanfAndKeepsStartingValuesAfterAMismatch)
{
    struct Case
    {
        const char* stored;
        LastCheckFields fields;
    };
    const Case cases[] = {
        {"", {2010, 10, 1, 0, 0, 0}},
        {"2012/03/04 05:06:07", {2012, 3, 4, 5, 6, 7}},
        {"2012/3/4 5:6:7 trailing", {2012, 3, 4, 5, 6, 7}},
        {"2012/3/4", {2012, 3, 4, 0, 0, 0}},
        {"2012/3/4 5", {2012, 3, 4, 5, 0, 0}},
        {"2012/3/45:6", {2012, 3, 45, 0, 0, 0}}, // ':' where the blank may stand, then no %d
        {"2012/3/4\t5:6", {2012, 3, 4, 5, 6, 0}},
        {"2012 /3/4", {2012, 10, 1, 0, 0, 0}},
        {"+2012/-3/4", {2012, -3, 4, 0, 0, 0}},
        {"２０１２/3/4", {2010, 10, 1, 0, 0, 0}}, // full-width digits are not digits here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const LastCheckFields f = ReadLastCheckFields(QString::fromUtf8(c.stored));
        EXPECT_EQ(f.year, c.fields.year);
        EXPECT_EQ(f.month, c.fields.month);
        EXPECT_EQ(f.day, c.fields.day);
        EXPECT_EQ(f.hour, c.fields.hour);
        EXPECT_EQ(f.minute, c.fields.minute);
        EXPECT_EQ(f.second, c.fields.second);
    }
}

TEST(UpdateInterval, FieldOutOfRangeIsUnreadableAndDue)
{
    const char* const cases[] = {
        "1899/12/31 23:59:59", "2010/0/1",           "2010/13/1",          "2010/10/0",
        "2010/10/32",          "2010/10/5 24:00:00", "2010/10/5 -1:00:00", "2010/10/5 10:60:00",
        "2010/10/5 10:00:60",  "2010/-3/4",          "2010/99999999999/1",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        // Due on every day of the month, the 1st and the stored day included.
        for (int day : {1, 5, 31}) {
            bool unreadable = false;
            EXPECT_TRUE(
                IsUpdateCheckDue(QString::fromUtf8(stored), Local(2010, 12, day), &unreadable));
            EXPECT_TRUE(unreadable);
        }
    }
}

TEST(UpdateInterval, BoundaryValuesAreAccepted)
{
    for (const char* stored :
         {"1900/1/1 0:0:0", "2010/12/31 23:59:59", "2038/1/19 3:14:08", "3000/1/1"}) {
        SCOPED_TRACE(stored);
        bool unreadable = true;
        IsUpdateCheckDue(QString::fromUtf8(stored), Local(2010, 12, 15), &unreadable);
        EXPECT_FALSE(unreadable);
    }
}

TEST(UpdateInterval, WrittenTimeHasFourDigitYearAndTwoDigitFieldsAndReadsBack)
{
    const QDateTime when = Local(2010, 10, 1, 9, 5, 0);
    EXPECT_EQ(FormatLastCheckTime(when), "2010/10/01 09:05:00");
    const LastCheckFields f = ReadLastCheckFields(FormatLastCheckTime(when));
    EXPECT_EQ(QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second)), when);
}

} // namespace
