// Fuzz target: the profile file loader, on a zem.ini whose bytes are the input. The loader
// never stops the run, and the profiles it stores are exactly those of the model.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "config/configuration.h"
#include "fuzz/config_model.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "support/in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetProgramState();
    const ScratchDirectory& scratch = fuzzScratch();
    scratch.write("zem.ini", Bytes(data, data + size));

    FUZZ_CHECK(failureOf([&] {
                   FUZZ_CHECK(loadProfileFile(systemInputFiles(), scratch.file("zem.ini")));
               }).empty());

    std::map<std::string, std::int32_t> expected;
    for (const std::string& line : model::dosLines(data, size)) {
        model::profileLine(model::trimmedAndUpcased(line), expected);
    }
    FUZZ_CHECK(profileTable == expected);
    return 0;
}
