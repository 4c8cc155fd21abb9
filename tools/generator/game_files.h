// The files of a synthetic game directory.
//
//   zem<player>.db      the turn database: --turns turn records with distinct printable time
//                       stamps ("MM-DD-YYYYhh:mm:ss", one day apart) and random other header
//                       bytes. Each turn has a random number of chunks in [chunks-min,
//                       chunks-max] with random tags of capital letters; with --mark-chunks
//                       yes one of them, at a random place, is "MARK", holding
//                       --foreign-markers markers whose word 4 is not 4711 and 1 to 3 markers
//                       tagged 4711, mixed at random places. The other payloads are random
//                       bytes whose sizes bring the turn's chunk bytes (the record length) to
//                       --turn-bytes where that is possible, or with --chunk-bytes N are all
//                       exactly N bytes long (a "MARK" payload then has random bytes behind
//                       its markers up to N).
//   util<player>.dat    the utility file: --minefields minefield records (type 0, 18 bytes)
//                       with consecutive ids from --first-id, random x and y in 0 to 4095,
//                       owners 1 to --owners and units 0 to 100000; records of other types
//                       with random payloads before, between and behind them; and one type 13
//                       record with the time stamp of turn --current-turn, near the start.
//   zem.ini             PROFILE lines OWN, ALLY, ENEMY and NEUTRAL, DOS line ends.
//   zemclr<player>.ini  RACECOLOR lines for the races 1 to 11: the player's own race (when
//                       the player is a number from 1 to 11) is OWN, the others one of ALLY,
//                       ENEMY and NEUTRAL.
//
// Everything is drawn from std::mt19937 seeded by --seed, so a seed gives the same bytes on
// every platform.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "generator/options.h"

struct GeneratorError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GeneratedGame {
    std::string databaseName;
    std::uint64_t databaseBytes = 0;
    std::string utilityName;
    std::uint64_t utilityBytes = 0;
    std::string profileName;
    std::string raceColorName;
};

// Creates the directory when it does not exist and writes the four files into it, replacing
// files of the same names; throws GeneratorError when a file cannot be written.
GeneratedGame writeGameDirectory(const GeneratorOptions& options);
