/*
 * Checks that MessageText returns the Russian strings while LanguageIndex is 0 and the English
 * ones once it is 1, with the trailing blank of the records-loaded label kept in both languages.
 */
#include "app/MessageTable.h"

#include <gtest/gtest.h>

namespace {

// Puts LanguageIndex back to 0 when the test leaves its scope, so later tests start in Russian.
struct LanguageGuard {
    ~LanguageGuard() { LanguageIndex = 0; }
};

TEST(MessageTable, RussianUnlessTheIndexSaysOtherwise) {
    LanguageGuard guard;
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_EQ(MessageText(TextReportTitle), QStringLiteral("Измеренные значения плотности"));
    EXPECT_EQ(MessageText(TextDate), QStringLiteral("Дата"));
    EXPECT_EQ(MessageText(TextRecordsLoaded), QStringLiteral("Считано записей: "));  // trailing blank kept
    LanguageIndex = 1;
    EXPECT_EQ(MessageText(TextReportTitle), QStringLiteral("Measured density values"));
    EXPECT_EQ(MessageText(TextDate), QStringLiteral("Date"));
    EXPECT_EQ(MessageText(TextRecordsLoaded), QStringLiteral("Records loaded: "));
}

}  // namespace
