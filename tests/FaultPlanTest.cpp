/*
 * Tests ParseFaultPlan, which turns a text of ';'-separated entries into a list of MeterFault, in
 * the order written. Each entry has the form command[@index]:kind with an optional value, and
 * trickle also takes a /milliseconds part. On success the result holds the faults and an empty
 * error. On any bad entry the faults are empty, and the error quotes the offending entry.
 */
#include "sim/FaultPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(FaultPlan, AcceptedTextsGiveTheFaultsInOrder) {
    using C = MeterCommand;
    using K = FaultKind;
    struct Case {
        const char* text;
        std::vector<MeterFault> faults;
    };
    // Blank text gives an empty plan. An entry without @ gets index 0. Spaces around every token
    // and empty entries between semicolons are ignored. A length may be negative and takes any
    // signed 32-bit value, with a leading + allowed. trickle=64/0 shows a zero delay is accepted.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"count@1:length=4; record:timeout-after=5; ident:trickle=1/100; record@2:no-answer; ident:short=3; "
         "record:wrong-checksum",
         {{C::Count, 1, K::LengthField, 4},
          {C::Record, 0, K::TimeoutAfterRecords, 5},
          {C::Ident, 0, K::Trickle, 1, 100ms},
          {C::Record, 2, K::NoAnswer},
          {C::Ident, 0, K::ShortAnswer, 3},
          {C::Record, 0, K::WrongChecksum}}},
        {"screen@0:no-answer", {{C::Screen, 0, K::NoAnswer}}},
        {"count:length=-1", {{C::Count, 0, K::LengthField, -1}}},
        {"record:length=-2147483648", {{C::Record, 0, K::LengthField, -2147483648}}},
        {"record:length=+2147483647", {{C::Record, 0, K::LengthField, 2147483647}}},
        {" ident @ 3 : short = 0 ; ", {{C::Ident, 3, K::ShortAnswer, 0}}},
        {"screen:trickle=64/0;;count@12:no-answer;",
         {{C::Screen, 0, K::Trickle, 64, 0ms}, {C::Count, 12, K::NoAnswer}}},
        {"record:timeout-after=0", {{C::Record, 0, K::TimeoutAfterRecords, 0}}},
        {"record:unplug-after=4", {{C::Record, 0, K::UnplugAfterRecords, 4}}},
        {"record@2:garbage=7", {{C::Record, 2, K::Garbage, 7}}},
    };
    for (const Case& c : cases) {
        const FaultPlanResult result = ParseFaultPlan(c.text);
        // ASSERT stops at the first refused text and prints its error.
        ASSERT_TRUE(result.faults.has_value()) << c.text << ": " << result.error;
        EXPECT_EQ(*result.faults, c.faults) << c.text;
        EXPECT_EQ(result.error, "") << c.text;
    }
}

// The whole plan is refused, and the message quotes the entry at fault.
TEST(FaultPlan, MalformedEntriesAreRefusedByName) {
    struct Case {
        const char* text;
        const char* entry;
    };
    // Refused cases: a capitalised or unknown command, an empty kind, and a value given where none
    // is taken. Also refused: a value missing, negative, with a suffix or in hex, and zero trickle
    // bytes. So are an index that is negative or not a number, a length past 2147483647, a doubled
    // sign, and a comma used as the separator.
    const Case cases[] = {
        {"ident", "ident"},
        {"bogus:no-answer", "bogus:no-answer"},
        {"Ident:no-answer", "Ident:no-answer"},
        {":no-answer", ":no-answer"},
        {"ident:", "ident:"},
        {"ident:whatever", "ident:whatever"},
        {"ident:no-answer=1", "ident:no-answer=1"},
        {"ident:wrong-checksum/5", "ident:wrong-checksum/5"},
        {"ident:short", "ident:short"},
        {"ident:garbage", "ident:garbage"},
        {"ident:garbage=-1", "ident:garbage=-1"},
        {"ident:short=", "ident:short="},
        {"ident:short=-1", "ident:short=-1"},
        {"ident:short=3/10", "ident:short=3/10"},
        {"ident:short=3x", "ident:short=3x"},
        {"ident:short=0x10", "ident:short=0x10"},
        {"ident:trickle=1", "ident:trickle=1"},
        {"ident:trickle=0/10", "ident:trickle=0/10"},
        {"ident:trickle=1/-5", "ident:trickle=1/-5"},
        {"ident:trickle=/10", "ident:trickle=/10"},
        {"record@-1:no-answer", "record@-1:no-answer"},
        {"record@x:no-answer", "record@x:no-answer"},
        {"record@:no-answer", "record@:no-answer"},
        {"count:length=2147483648", "count:length=2147483648"},
        {"count:length=+-4", "count:length=+-4"},
        {"record:timeout-after=-1", "record:timeout-after=-1"},
        {"ident:no-answer; count:short= ; record:no-answer", "count:short="},
        {"ident:no-answer, count:no-answer", "ident:no-answer, count:no-answer"},
    };
    for (const Case& c : cases) {
        const FaultPlanResult result = ParseFaultPlan(c.text);
        EXPECT_FALSE(result.faults.has_value()) << c.text;
        // The error must contain the entry in double quotes. From a longer plan only the bad entry
        // is quoted, trimmed: "count:short= " is quoted as "count:short=".
        EXPECT_NE(result.error.find('"' + std::string(c.entry) + '"'), std::string::npos)
            << c.text << " -> " << result.error;
    }
}

}  // namespace
