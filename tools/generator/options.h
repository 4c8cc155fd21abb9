// The command line of zem10k_generate.
//
//   zem10k_generate --out DIR [--player 3] [--turns 5] [--turn-bytes 131072]
//                   [--chunks-min 10] [--chunks-max 30] [--chunk-bytes N]
//                   [--minefields 300] [--first-id 501] [--owners 11] [--current-turn K]
//                   [--mark-chunks yes|no] [--foreign-markers 3] [--seed 1]
//
//   zem10k_generate --help
//
// Every option but --help takes its value as the next argument. Numbers are plain decimal; a
// value out of range, an unknown option or a missing value is a UsageError. --help in the
// place of an option asks for the help text and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct GeneratorOptions {
    std::string outDirectory;
    std::string player = "3";
    std::uint32_t turns = 5;
    std::uint32_t turnBytes = 131072;
    std::uint32_t chunksMin = 10;
    std::uint32_t chunksMax = 30;
    std::optional<std::uint32_t> chunkBytes;  // every chunk payload exactly this long
    std::uint32_t minefields = 300;
    std::int32_t firstId = 501;
    std::uint32_t owners = 11;
    std::uint32_t currentTurn = 0;  // 1-based; 0 until parsed: the last turn
    bool markChunks = true;
    std::uint32_t foreignMarkers = 3;
    std::uint32_t seed = 1;
    bool help = false;  // --help was given: print helpText, write nothing
};

// The most markers of the tool's own that a generated "MARK" chunk holds besides the foreign
// ones.
constexpr std::uint32_t maximumOwnMarkers = 3;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments behind the program name; throws UsageError.
GeneratorOptions parseOptions(const std::vector<std::string>& arguments);

// The synopsis, printed with every UsageError.
extern const char* const usageText;
// The synopsis and what each option does, printed for --help.
extern const char* const helpText;
