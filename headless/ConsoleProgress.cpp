/*
 * Formats the read-out's progress text and picks which tenth of the count a plain log prints next.
 */
#include "headless/ConsoleProgress.h"

#include <algorithm>

QString ProgressText(int done, int total, bool english) {
    return (english ? QStringLiteral("Reading: %1 / %2") : QStringLiteral("Чтение: %1 / %2")).arg(done).arg(total);
}

std::optional<int> TenthToPrint(int done, int total, int lastPrinted) {
    if (total <= 0 || done <= 0)
        return std::nullopt;
    // For 1234 done of 2677 this gives 12340 / 2677 = 4. The long long keeps done * 10 from
    // overflowing, and min caps an overshoot at 10.
    const int tenth = static_cast<int>(static_cast<long long>(std::min(done, total)) * 10 / total);
    if (tenth <= lastPrinted)
        return std::nullopt;
    return tenth;
}
