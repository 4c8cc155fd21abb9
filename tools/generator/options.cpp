/*
 * Turns the argument list into a GeneratorOptions that has been checked as a whole, or throws
 * UsageError with a message naming what is wrong. The work runs in two stages: a loop takes the
 * arguments in pairs and checks each number against its own range, then the limits that span
 * several options are tested once all values are known. The current turn gets its default last,
 * because it depends on the number of turns. A help request leaves the loop at once and bypasses
 * the second stage. No state outlives a call.
 */
#include "generator/options.h"

#include <limits>

#include "database/turn_record.h"
#include "markers/marker_chunk.h"

namespace {

// The top of the signed 16-bit range, 32767, held as 64 bits so that comparisons with wider sums
// lose nothing.
constexpr std::int64_t largestId = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t largestRecordLength = std::numeric_limits<std::int32_t>::max();

// Accepts an optional minus sign and then decimal digits up to the end of the text; a plus sign, a
// space or an empty text is refused. "-12" sets negative, builds 1 and then 12, and gives -12.
// Both bounds are inclusive.
std::int64_t parseNumber(const std::string& option, const std::string& text, std::int64_t low,
                         std::int64_t high) {
    std::size_t next = 0;
    bool negative = false;
    if (next < text.size() && text[next] == '-') {
        negative = true;
        ++next;
    }
    // Catches the empty text and a lone "-", which would otherwise pass the loop as 0.
    if (next == text.size()) {
        throw UsageError("invalid number for " + option + ": \"" + text + "\"");
    }
    std::int64_t magnitude = 0;
    for (; next < text.size(); ++next) {
        if (text[next] < '0' || text[next] > '9') {
            throw UsageError("invalid number for " + option + ": \"" + text + "\"");
        }
        magnitude = magnitude * 10 + (text[next] - '0');
        // Stopping here keeps the arithmetic from overflowing on long input: the magnitude is at
        // most 2^40 before the next multiplication by 10, far below the 64-bit limit. The range
        // test after the loop then rejects the value.
        if (magnitude > (std::int64_t{1} << 40)) {
            break;  // far outside every range below
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < low || value > high) {
        throw UsageError(option + " must lie in " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + text);
    }
    return value;
}

// The cast keeps the value because callers pass a low bound of 0 or 1 and a high bound that fits
// in 32 bits; an option that may be negative has to use parseNumber directly.
std::uint32_t parseCount(const std::string& option, const std::string& text, std::int64_t low,
                         std::int64_t high) {
    return static_cast<std::uint32_t>(parseNumber(option, text, low, high));
}

bool parseYesNo(const std::string& option, const std::string& text) {
    if (text == "yes") {
        return true;
    }
    if (text == "no") {
        return false;
    }
    throw UsageError(option + " must be yes or no, not \"" + text + "\"");
}

// Holds the rules that no single option can decide. It must run before the default current turn is
// filled in, and currentTurnGiven tells a chosen turn from the initial 0.
void checkTogether(const GeneratorOptions& options, bool currentTurnGiven) {
    if (options.outDirectory.empty()) {
        throw UsageError("--out DIR is required");
    }
    if (options.chunksMin > options.chunksMax) {
        throw UsageError("--chunks-min " + std::to_string(options.chunksMin) +
                         " is above --chunks-max " + std::to_string(options.chunksMax));
    }
    if (options.markChunks && options.chunksMin < 1) {
        throw UsageError("--chunks-min must be at least 1 when every turn has a MARK chunk");
    }
    if (currentTurnGiven && options.currentTurn > options.turns) {
        throw UsageError("--current-turn " + std::to_string(options.currentTurn) +
                         " is behind the last of " + std::to_string(options.turns) + " turns");
    }
    // Ids are consecutive, so 300 minefields from 501 end at 800. With no minefields the result is
    // one below the first id and means nothing, hence the extra condition below.
    const std::int64_t lastId = std::int64_t{options.firstId} + options.minefields - 1;
    if (options.minefields > 0 && lastId > largestId) {
        throw UsageError("minefield ids would run up to " + std::to_string(lastId) +
                         ", above the largest id " + std::to_string(largestId));
    }
    // The worst case: the number of own markers varies, so the maximum is assumed. With 3 foreign
    // markers that makes room for 6.
    const std::int64_t markPayload =
        std::int64_t{markerSize} * (options.foreignMarkers + maximumOwnMarkers);
    if (options.markChunks && options.chunkBytes && *options.chunkBytes < markPayload) {
        throw UsageError("--chunk-bytes " + std::to_string(*options.chunkBytes) +
                         " cannot hold a MARK chunk of up to " + std::to_string(markPayload) +
                         " bytes");
    }
    // An upper bound for one record, taken with the most chunks a turn can have. The 64-bit
    // operands matter: 30 payloads of 100000000 bytes make 3000000000, which is above the limit of
    // 2147483647 and must be compared before any narrowing.
    const std::int64_t chunkHeaders = std::int64_t{chunkHeaderSize} * options.chunksMax;
    // Without a fixed payload size the marker bytes are added on top of the requested turn bytes,
    // since they are needed even when the request is smaller.
    const std::int64_t payloads = options.chunkBytes
                                      ? std::int64_t{*options.chunkBytes} * options.chunksMax
                                      : std::int64_t{options.turnBytes} + markPayload;
    if (chunkHeaders + payloads > largestRecordLength) {
        throw UsageError("a turn record would outgrow the signed 32-bit record length");
    }
}

}  // namespace

// The extern declaration in options.h gives this constant external linkage; without it, a const at
// namespace scope would be private to this source. The defaults are written out by hand here and
// in helpText, so a change in GeneratorOptions has to be repeated in both.
const char* const usageText =
    "usage: zem10k_generate --out DIR [--player 3] [--turns 5] [--turn-bytes 131072]\n"
    "                       [--chunks-min 10] [--chunks-max 30] [--chunk-bytes N]\n"
    "                       [--minefields 300] [--first-id 501] [--owners 11]\n"
    "                       [--current-turn K] [--mark-chunks yes|no] [--foreign-markers 3]\n"
    "                       [--seed 1]\n"
    "       zem10k_generate --help\n";

const char* const helpText =
    "Writes a synthetic game directory for zem10k: zem<player>.db, util<player>.dat, zem.ini\n"
    "and zemclr<player>.ini. The same options and seed give the same bytes.\n"
    "\n"
    "  --out DIR                directory to write into (required; created when missing)\n"
    "  --player P               player text in the file names (default 3)\n"
    "  --turns N                turn records in the database (default 5)\n"
    "  --turn-bytes N           chunk bytes per turn record (default 131072)\n"
    "  --chunks-min N           fewest chunks per turn (default 10)\n"
    "  --chunks-max N           most chunks per turn (default 30)\n"
    "  --chunk-bytes N          every chunk payload exactly N bytes, instead of --turn-bytes\n"
    "  --minefields N           minefield records in the utility file (default 300)\n"
    "  --first-id N             id of the first minefield, the others follow (default 501)\n"
    "  --owners N               owners drawn from 1 to N (default 11)\n"
    "  --current-turn K         the utility file's turn, 1-based (default the last)\n"
    "  --mark-chunks yes|no     whether every turn has a MARK chunk (default yes)\n"
    "  --foreign-markers N      markers of other origin per MARK chunk (default 3)\n"
    "  --seed N                 seed of every random choice (default 1)\n"
    "  --help                   print this text and exit\n";

GeneratorOptions parseOptions(const std::vector<std::string>& arguments) {
    GeneratorOptions options;
    bool currentTurnGiven = false;
    // Steps over an option and its value together. When an option is repeated, the later value
    // replaces the earlier one.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        // Recognized only where an option is expected, so "--out --help" names a directory. A
        // fresh object is returned, which drops values parsed so far and makes --out unnecessary.
        if (option == "--help") {
            GeneratorOptions help;
            help.help = true;
            return help;
        }
        // An option without a partner can only be the last argument. The rfind call, limited to
        // position 0, tests for a leading "--" to choose the message.
        if (i + 1 == arguments.size()) {
            throw UsageError(option.rfind("--", 0) == 0 ? "missing value for " + option
                                                        : "unexpected argument " + option);
        }
        const std::string& value = arguments[i + 1];
        if (option == "--out") {
            if (value.empty()) {
                throw UsageError("--out needs a directory name");
            }
            options.outDirectory = value;
        } else if (option == "--player") {
            options.player = value;
        } else if (option == "--turns") {
            options.turns = parseCount(option, value, 1, 100000);
        } else if (option == "--turn-bytes") {
            options.turnBytes = parseCount(option, value, 0, largestRecordLength / 2);
        } else if (option == "--chunks-min") {
            options.chunksMin = parseCount(option, value, 0, 100000);
        } else if (option == "--chunks-max") {
            options.chunksMax = parseCount(option, value, 0, 100000);
        } else if (option == "--chunk-bytes") {
            options.chunkBytes = parseCount(option, value, 0, largestRecordLength / 2);
        } else if (option == "--minefields") {
            options.minefields = parseCount(option, value, 0, 65536);
        } else if (option == "--first-id") {
            // Ids may be negative, so this bypasses parseCount.
            options.firstId = static_cast<std::int32_t>(parseNumber(option, value, -32768, 32767));
        } else if (option == "--owners") {
            options.owners = parseCount(option, value, 1, 32767);
        } else if (option == "--current-turn") {
            options.currentTurn = parseCount(option, value, 1, 100000);
            currentTurnGiven = true;
        } else if (option == "--mark-chunks") {
            options.markChunks = parseYesNo(option, value);
        } else if (option == "--foreign-markers") {
            // The limit leaves room for the own markers, so both kinds together stay within
            // largestMarkerCount.
            options.foreignMarkers =
                parseCount(option, value, 0, largestMarkerCount - maximumOwnMarkers);
        } else if (option == "--seed") {
            options.seed = parseCount(option, value, 0, std::numeric_limits<std::uint32_t>::max());
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    // Done after the loop because options may come in any order: --chunks-min 40 is valid if
    // --chunks-max 50 follows.
    checkTogether(options, currentTurnGiven);
    if (!currentTurnGiven) {
        options.currentTurn = options.turns;
    }
    return options;
}
