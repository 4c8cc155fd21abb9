// Fuzz target: the race-colour file loader, on a zemclr3.ini whose bytes are the input, with a
// fixed set of profiles (among them the empty name, a name with a trailing space, the limits
// and 0). The loader never stops the run, stores exactly the colours of the model, and
// raceColor answers from them with the default 4.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "config/configuration.h"
#include "fuzz/config_model.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "support/in_process.h"

namespace {

const std::map<std::string, std::int32_t> profiles = {
    {"OWN", 3},  {"ENEMY", 5},       {"ALLY", 3},        {"", 9},     {"OWN ", 11},     {"ZERO", 0},
    {"NEG", -7}, {"MAX", INT32_MAX}, {"MIN", INT32_MIN}, {"A=B", 12}, {"\xE4\xF6", 13},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetProgramState();
    profileTable = profiles;
    const ScratchDirectory& scratch = fuzzScratch();
    scratch.write("zemclr3.ini", Bytes(data, data + size));

    FUZZ_CHECK(failureOf([&] {
                   FUZZ_CHECK(loadRaceColorFile(systemInputFiles(), scratch.file("zemclr3.ini")));
               }).empty());

    std::array<std::int32_t, 11> expected{};
    for (const std::string& line : model::dosLines(data, size)) {
        model::raceColorLine(model::trimmedAndUpcased(line), profiles, expected);
    }
    FUZZ_CHECK(raceColorTable == expected);
    for (std::int32_t race = -2; race <= 13; ++race) {
        const bool configured = race >= 1 && race <= 11 && expected[race - 1] != 0;
        FUZZ_CHECK(raceColor(race) == (configured ? expected[race - 1] : 4));
    }
    return 0;
}
