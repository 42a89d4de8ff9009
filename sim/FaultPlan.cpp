/*
 * Turns a fault plan text into a list of MeterFault. The text is entries separated by semicolons,
 * each of the form command[@occurrence]:kind[=value[/gap]]. ParseFaultPlan splits the text, trims
 * each entry and skips empty ones, then hands each entry to ParseEntry. ParseEntry gives either a
 * fault or a reason, and the first reason stops the whole plan, quoted together with its entry.
 * CommandNamed maps the four command names, and Number reads every number within bounds chosen for
 * each kind.
 */
#include "sim/FaultPlan.h"

#include "sim/WholeNumber.h"

#include <cstdint>
#include <limits>

namespace {

// Only space, tab, newline and carriage return count as blanks.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A number inside an entry may have blanks around it.
std::optional<std::int64_t> Number(std::string_view text, std::int64_t low, std::int64_t high) {
    return ParseWholeNumber(Trim(text), low, high);
}


// The limits are held as int64 for ParseWholeNumber's bounds; keeping values within them lets the
// later int32 casts hold every accepted value.
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();

// One entry, already trimmed and not empty; the reason it is refused, or the
// fault.
struct EntryResult {
    // reason is empty whenever fault is set.
    std::optional<MeterFault> fault;
    std::string reason;
};

EntryResult Refuse(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

EntryResult ParseEntry(std::string_view entry) {
    // The first colon splits the command from the kind.
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos)
        return Refuse("expected command[@occurrence]:kind");
    std::string_view target = Trim(entry.substr(0, colon));
    std::string_view what = Trim(entry.substr(colon + 1));

    MeterFault fault;
    // For "record@2:no-answer" the occurrence is 2 and the command is "record". Without '@' the
    // occurrence keeps MeterFault's default.
    const std::size_t at = target.find('@');
    if (at != std::string_view::npos) {
        const std::optional<std::int64_t> occurrence = Number(target.substr(at + 1), 0, Int32Max);
        if (!occurrence)
            return Refuse("the occurrence must be a whole number, 0 or more");
        fault.occurrence = static_cast<int>(*occurrence);
        target = Trim(target.substr(0, at));
    }
    // Names must match exactly, so an empty or capitalised command is refused.
    const std::optional<MeterCommand> command = CommandNamed(target);
    if (!command)
        return Refuse("unknown command (ident, count, record or screen)");
    fault.command = *command;

    std::string_view kind = what;
    std::optional<std::string_view> value;
    std::optional<std::string_view> gap;
    // Only the first '=' and the first '/' after it split the entry. "trickle=4/20" gives kind
    // "trickle", value "4" and gap "20"; Number trims the value and the gap.
    if (const std::size_t eq = what.find('='); eq != std::string_view::npos) {
        kind = Trim(what.substr(0, eq));
        std::string_view rest = what.substr(eq + 1);
        if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
            gap = rest.substr(slash + 1);
            rest = rest.substr(0, slash);
        }
        value = rest;
    }

    // Any '=' is refused, even an empty one as in "no-answer=". A gap can only come after '=', so
    // it is caught here as well.
    const auto noValue = [&](FaultKind k) {
        if (value)
            return Refuse(std::string(kind) + " takes no value");
        fault.kind = k;
        return EntryResult{fault, {}};
    };
    // A gap is refused first, then a value that is missing or outside [low, high].
    const auto withValue = [&](FaultKind k, std::int64_t low, std::int64_t high, const char* needs) {
        if (gap)
            return Refuse(std::string(kind) + " takes no gap");
        const std::optional<std::int64_t> v = value ? Number(*value, low, high) : std::nullopt;
        if (!v)
            return Refuse(std::string(kind) + " needs =" + needs);
        fault.kind = k;
        // The bounds lie within int32, so the cast keeps the value.
        fault.value = static_cast<std::int32_t>(*v);
        return EntryResult{fault, {}};
    };

    if (kind == "no-answer")
        return noValue(FaultKind::NoAnswer);
    if (kind == "wrong-checksum")
        return noValue(FaultKind::WrongChecksum);
    if (kind == "short")
        return withValue(FaultKind::ShortAnswer, 0, Int32Max, "N, a byte count of 0 or more");
    if (kind == "length")
        return withValue(FaultKind::LengthField, Int32Min, Int32Max, "V, a 32-bit whole number");
    if (kind == "garbage")
        return withValue(FaultKind::Garbage, 0, Int32Max, "SEED, a whole number of 0 or more");
    if (kind == "timeout-after")
        return withValue(FaultKind::TimeoutAfterRecords, 0, Int32Max, "K, a record count of 0 or more");
    if (kind == "unplug-after")
        return withValue(FaultKind::UnplugAfterRecords, 0, Int32Max, "K, a record count of 0 or more");
    if (kind == "trickle") {
        // Trickle needs both parts: a size of 1 or more and a gap of 0 or more. For
        // "trickle=4/20", 4 bytes are sent every 20 ms.
        const std::optional<std::int64_t> size = value ? Number(*value, 1, Int32Max) : std::nullopt;
        const std::optional<std::int64_t> ms = gap ? Number(*gap, 0, Int32Max) : std::nullopt;
        if (!size || !ms)
            return Refuse("trickle needs =N/GAP, N bytes (1 or more) every GAP ms (0 or more)");
        fault.kind = FaultKind::Trickle;
        fault.value = static_cast<std::int32_t>(*size);
        fault.gap = std::chrono::milliseconds(*ms);
        return EntryResult{fault, {}};
    }
    // Kinds must match exactly, case included.
    return Refuse(
        "unknown kind (no-answer, short, wrong-checksum, trickle, length, timeout-after, unplug-after or garbage)");
}

}  // namespace

std::optional<MeterCommand> CommandNamed(std::string_view name) {
    if (name == "ident")
        return MeterCommand::Ident;
    if (name == "count")
        return MeterCommand::Count;
    if (name == "record")
        return MeterCommand::Record;
    if (name == "screen")
        return MeterCommand::Screen;
    return std::nullopt;
}

FaultPlanResult ParseFaultPlan(std::string_view text) {
    std::vector<MeterFault> faults;
    while (true) {
        const std::size_t semicolon = text.find(';');
        // With no semicolon, substr takes the rest of the text. Entries left empty by ";;" or a
        // trailing ';' are skipped, so an empty text gives an empty plan.
        const std::string_view entry = Trim(text.substr(0, semicolon));
        if (!entry.empty()) {
            EntryResult parsed = ParseEntry(entry);
            if (!parsed.fault) {
                // Built by appending: GCC 12 warns falsely about "..." + std::string&& at -O2.
                std::string reason = "\"";
                // The message reads, for example, "screen:short": short needs =N, a byte count of
                // 0 or more.
                reason.append(entry).append("\": ").append(parsed.reason);
                return {std::nullopt, reason};
            }
            faults.push_back(*parsed.fault);
        }
        if (semicolon == std::string_view::npos)
            break;
        text.remove_prefix(semicolon + 1);
    }
    // Faults keep the order of the text, and duplicate entries are all kept.
    return {std::move(faults), {}};
}
