// Fuzz target: a whole run, in-process, on a game directory unpacked from the input (see
// game_input.h).
//
// A run that fails must fail with one of the tool's own messages and leave the directory as it
// was: the database byte for byte, and no other file. A run that succeeds must have rewritten
// only the current turn's "MARK" chunk (or appended one to that turn): every other record and
// chunk comes back unchanged, the chunk holds the foreign markers of the old one, one marker
// per stored minefield and the old trailing bytes. A second run on its result must succeed and
// change nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "config/configuration.h"
#include "driver/run_sequence.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/game_input.h"
#include "markers/marker_chunk.h"
#include "platform/platform.h"
#include "support/faulty_platform.h"
#include "support/in_process.h"
#include "support/square_root_property.h"
#include "utility/utility_file.h"

namespace {

constexpr std::size_t magicSize = 15;

bool isOwnMessage(const std::string& message, const std::string& directory) {
    const std::vector<std::string> messages = {
        "can't open " + directory + "zem3.db",
        "can't open " + directory + "util3.dat",
        "this is not a ZEM database",
        "invalid file format",
        "read error\n",
        "current turn not in ZEM database. Remember unpack + zem/b first",
        "turn record too large to write",
    };
    return std::find(messages.begin(), messages.end(), message) != messages.end() ||
           message.rfind("too many markers: ", 0) == 0;
}

// The failure message of a run on the directory, or none when it succeeded.
std::optional<std::string> runOn(const std::string& directory) {
    resetProgramState();
    // The system's own platform, but for the holding of the ending signals: this process goes on.
    FaultyPlatform platform(systemPlatform());
    std::optional<std::string> message;
    try {
        runZem10k({"3", directory}, platform.platform());
    } catch (const FailCalled& failure) {
        message = failure.message;
    }
    forgetOpenedDatabase(platform.platform());
    return message;
}

std::optional<Bytes> contentOf(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    return readBytes(file.string());
}

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new marker's last word, the square root of its minefield's units, which the check holds
// against the definition of the root.
struct RootWord {
    std::size_t offset;  // in the payload
    std::int32_t units;
};

struct MarkerChunkImage {
    std::int16_t count = 0;
    Bytes payload;  // with 0 in the place of every root word
    std::vector<RootWord> roots;
};

// What the run's "MARK" chunk must hold, from the old chunk (none when the turn had none),
// the stored minefields and the colours of their races; the roots are left to the check.
MarkerChunkImage expectedMarkers(const Chunk* old) {
    MarkerChunkImage image;
    std::uint32_t examined = 0;
    if (old != nullptr && old->count > 0) {
        examined = std::min<std::uint32_t>(static_cast<std::uint32_t>(old->count),
                                           old->payload.size() / 12);
    }
    for (std::uint32_t i = 0; i < examined; ++i) {
        const std::uint8_t* marker = old->payload.data() + 12 * i;
        if (loadU16(marker + 8) != 4711) {
            image.payload.insert(image.payload.end(), marker, marker + 12);
            ++image.count;
        }
    }
    minefieldTable.forEachInIdOrder([&](const MinefieldRecord& minefield) {
        const std::uint32_t words[6] = {
            static_cast<std::uint32_t>(raceColor(minefield.owner)) * 256 + 7,
            static_cast<std::uint16_t>(minefield.x),
            static_cast<std::uint16_t>(minefield.y),
            0,
            4711,
            0};
        image.roots.push_back({image.payload.size() + 10, minefield.units});
        for (const std::uint32_t word : words) {
            std::uint8_t bytes[2];
            storeU16(bytes, word);
            image.payload.insert(image.payload.end(), bytes, bytes + 2);
        }
        ++image.count;
    });
    if (old != nullptr) {
        image.payload.insert(image.payload.end(), old->payload.data() + 12 * examined,
                             old->payload.data() + old->payload.size());
    }
    return image;
}

bool sameChunk(const Chunk& a, const Chunk& b) {
    return chunkImage(a) == chunkImage(b);
}

void checkMarkerChunk(const Chunk& chunk, const Chunk* old) {
    MarkerChunkImage expected = expectedMarkers(old);
    FUZZ_CHECK(chunk.tag == markerChunkTag);
    FUZZ_CHECK(chunk.count == expected.count);
    const Bytes payload(chunk.payload.data(), chunk.payload.data() + chunk.payload.size());
    FUZZ_CHECK(payload.size() == expected.payload.size());
    for (const RootWord& root : expected.roots) {
        FUZZ_CHECK(isIntegerSquareRootOf(loadU16(payload.data() + root.offset), root.units));
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(root.offset), 2,
                    expected.payload.begin() + static_cast<std::ptrdiff_t>(root.offset));
    }
    FUZZ_CHECK(payload == expected.payload);
}

// Holds the rewritten database against the one the run started from.
void checkRewrittenDatabase(const Bytes& before, const Bytes& after) {
    FUZZ_CHECK(after.size() >= magicSize);
    FUZZ_CHECK(std::equal(before.begin(), before.begin() + magicSize, after.begin()));
    RecordsRead old = readRecords(before.data() + magicSize, before.size() - magicSize);
    RecordsRead now = readRecords(after.data() + magicSize, after.size() - magicSize);
    FUZZ_CHECK(!old.failure && !now.failure);
    FUZZ_CHECK(now.end == after.size() - magicSize);
    FUZZ_CHECK(now.records.size() == old.records.size());

    std::size_t current = 0;
    while (current < old.records.size() && timestampOf(old.records[current]) != currentTimestamp) {
        ++current;
    }
    FUZZ_CHECK(current < old.records.size());

    for (std::size_t i = 0; i < old.records.size(); ++i) {
        const TurnRecord& was = old.records[i];
        const TurnRecord& is = now.records[i];
        FUZZ_CHECK(is.header == was.header);
        const auto marker = std::find_if(was.chunks.begin(), was.chunks.end(),
                                         [](const Chunk& c) { return c.tag == markerChunkTag; });
        const bool appended = i == current && marker == was.chunks.end();
        FUZZ_CHECK(is.chunks.size() == was.chunks.size() + (appended ? 1 : 0));
        for (std::size_t k = 0; k < was.chunks.size(); ++k) {
            if (i == current && k == static_cast<std::size_t>(marker - was.chunks.begin())) {
                checkMarkerChunk(is.chunks[k], &was.chunks[k]);
            } else {
                FUZZ_CHECK(sameChunk(is.chunks[k], was.chunks[k]));
            }
        }
        if (appended) {
            checkMarkerChunk(is.chunks.back(), nullptr);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CatchFail catchFail;
    const GameFiles files = splitGameInput(data, size);
    const std::filesystem::path game = fuzzScratch().path() / "game";
    std::filesystem::remove_all(game);
    std::filesystem::create_directory(game);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]) {
            writeBytes((game / gameFileNames[i]).string(), *files[i]);
            names.push_back(gameFileNames[i]);
        }
    }
    std::sort(names.begin(), names.end());
    const std::filesystem::path database = game / gameFileNames[0];
    const std::string directory = game.string();

    const std::optional<std::string> failure = runOn(directory);
    FUZZ_CHECK(entriesOf(game) == names);
    if (failure) {
        FUZZ_CHECK(isOwnMessage(*failure, directory + "/"));
        FUZZ_CHECK(contentOf(database) == files[0]);
        return 0;
    }
    FUZZ_CHECK(files[0].has_value());
    const std::optional<Bytes> rewritten = contentOf(database);
    FUZZ_CHECK(rewritten.has_value());
    checkRewrittenDatabase(*files[0], *rewritten);

    FUZZ_CHECK(!runOn(directory));
    FUZZ_CHECK(entriesOf(game) == names);
    FUZZ_CHECK(contentOf(database) == rewritten);
    return 0;
}
