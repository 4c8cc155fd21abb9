// Writes the seed corpus of the fuzz targets, built with the test file builders:
//
//   zem10k_fuzz_corpus <corpus directory>
//
// writes <corpus directory>/<target>/<name> for every seed below, replacing seeds of the same
// name and leaving every other file (inputs of fixed findings) alone.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/game_input.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace {

// Five builders, one per fuzz target, return lists of named inputs that main gathers into one list
// and writes to disk. The small helpers above them assemble records whose length, size and count
// fields can be made to contradict the bytes behind them, which the well-formed builders would not
// show. Inputs for the whole-run target go through one more step that joins up to four files into
// a single input. Each seed is built in memory before the first file is written.
struct Seed {
    // Names the subdirectory the seed goes to, so it has to be the directory that the matching
    // target is run on.
    std::string target;
    // Used as the file name, so two seeds of one target must not share it: the later one would
    // overwrite the earlier.
    std::string name;
    Bytes bytes;
};

// A string literal converts to std::string only up to its first NUL, so a zero byte cannot be
// passed this way. A \x escape also takes in every hex digit behind it, so the character after one
// must not be such a digit.
Bytes text(const std::string& characters) {
    return Bytes(characters.begin(), characters.end());
}

// Works on its own copy, so the caller's bytes stay whole. A size above the current length would
// append zero bytes instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Both texts are exactly 18 characters, the length of a time stamp in the utility file.
const Timestamp firstTurn = makeTimestamp("turn of 02-14-2026");
const Timestamp currentTurn = makeTimestamp("turn of 02-21-2026");

// Word 4, counted from 0, tells the two markers apart: 4711 there makes a marker one of the
// program's own, which an update drops, while 0 makes it foreign and kept.
const Bytes foreignMarker = markerBytes(0x0307, 100, 200, 0, 0, 5);
const Bytes ownMarker = markerBytes(0x0507, 300, 400, 0, 4711, 9);

// The count is not derived from the payload. At 12 bytes a marker, two markers agree with count 2;
// other counts are passed on purpose.
Bytes markChunk(std::int16_t count, const Bytes& payload) {
    return chunkBytes("MARK", count, payload);
}

// A record whose length field says `length` whatever follows it.
Bytes recordWithLength(const Timestamp& timestamp, std::uint32_t length, const Bytes& chunks) {
    // The length is written unchecked, so 0xFFFFFFFF reads as -1 in a signed 32-bit field.
    return ByteWriter().text("TURN").u32(length).bytes(turnHeader(timestamp)).bytes(chunks);
}

// Gives just the 10 bytes of tag, size and count. The caller appends the payload, which lets the
// size claim more than follows: size 0x7FFFFFF0 plus 10 still fits a record length of 0x7FFFFFFF,
// yet only three bytes are there.
Bytes chunkHeader(std::string_view tag, std::uint32_t size, std::uint16_t count) {
    return ByteWriter().text(tag).u32(size).u16(count);
}

// The lengths sit right at the borders: length 5 is less than a 10-byte chunk header, and length
// 12 is one short of a chunk of 10 + 3 bytes. Seven and eight bytes behind a record lie on either
// side of the 8 bytes that tag and length take.
std::vector<Seed> databaseSeeds() {
    const Bytes plain = turnRecordBytes(firstTurn, {chunkBytes("DATA", 2, text("abcdef"))});
    // The cut seeds depend on this layout. The cut in the payload counts 116 bytes up to the first
    // chunk, 10 for the empty INFO chunk, 10 for the MARK header and 20 of the 24 marker bytes, so
    // it ends inside the second marker. Changing the chunks here moves that point.
    const Bytes marked = turnRecordBytes(
        currentTurn, {chunkBytes("INFO", 0, {}), markChunk(2, concat({foreignMarker, ownMarker})),
                      chunkBytes("TAIL", -1, text("xyz"))});
    const Bytes both = concat({plain, marked});
    return {
        {"database", "empty", {}},
        {"database", "no-chunks", turnRecordBytes(firstTurn, {})},
        {"database", "two-turns", both},
        {"database", "two-mark-chunks",
         turnRecordBytes(currentTurn, {markChunk(1, ownMarker), markChunk(1, foreignMarker)})},
        {"database", "count-disagrees",
         turnRecordBytes(firstTurn, {chunkBytes("DATA", 99, text("ab"))})},
        {"database", "negative-length-then-record",
         concat({recordWithLength(firstTurn, 0xFFFFFFFF, {}), marked})},
        {"database", "length-5", recordWithLength(firstTurn, 5, chunkHeader("DATA", 0, 0))},
        {"database", "chunk-longer-than-record",
         recordWithLength(firstTurn, 12, concat({chunkHeader("DATA", 3, 0), text("abc")}))},
        {"database", "chunk-size-negative",
         recordWithLength(firstTurn, 20,
                          concat({chunkHeader("DATA", 0xFFFFFFFF, 0), text("abcdefghij")}))},
        {"database", "chunk-size-near-2gib",
         recordWithLength(firstTurn, 0x7FFFFFFF,
                          concat({chunkHeader("DATA", 0x7FFFFFF0, 0), text("abc")}))},
        {"database", "record-length-near-2gib",
         recordWithLength(firstTurn, 0x7FFFFFFF, chunkBytes("DATA", 1, text("abc")))},
        {"database", "cut-in-header", cut(plain, 60)},
        {"database", "cut-in-chunk-header", cut(plain, 116 + 6)},
        {"database", "cut-in-payload", cut(both, plain.size() + 116 + 10 + 10 + 20)},
        {"database", "seven-bytes-behind", concat({plain, text("TURN\x01\x02\x03")})},
        {"database", "eight-bytes-behind", concat({plain, text("turn\x01\x02\x03\x04")})},
    };
}

// The next record starts at payload start + size, even where 18 bytes were read. Size 10 therefore
// puts the next header inside the minefield just read, size 0 puts it on the payload's first byte,
// and 65535 jumps past the end of these small files. Only ids above 500 are stored and a repeated
// id replaces the earlier one, so "minefields" leaves 501 with its last values and 32767.
std::vector<Seed> utilitySeeds() {
    const Bytes timestamp = timestampRecord(currentTurn);
    return {
        {"utility", "empty", {}},
        {"utility", "timestamp-only", timestamp},
        {"utility", "minefields",
         concat({minefieldRecord(500, 1, 2, 1, 4), timestamp, minefieldRecord(501, 3, 4, 2, 49),
                 minefieldRecord(-20000, 5, 6, 3, 100), minefieldRecord(32767, -7, -8, 11, -1),
                 minefieldRecord(501, 9, 10, 12, 2147483647)})},
        {"utility", "two-timestamps", concat({timestamp, timestampRecord(firstTurn)})},
        {"utility", "payload-sizes",
         concat(
             {utilityRecord(0, concat({minefieldPayload(600, 1, 1, 1, 1), text("twelve bytes")})),
              ByteWriter().u16(0).u16(10).bytes(minefieldPayload(601, 2, 2, 2, 4)),
              ByteWriter().u16(0).u16(0).bytes(minefieldPayload(602, 3, 3, 3, 9)), timestamp})},
        {"utility", "other-types",
         concat({utilityRecord(7, {}), utilityRecord(1, text("abcde")),
                 utilityRecord(0xFFFF, text("z")), timestamp})},
        {"utility", "short-timestamp",
         concat({timestamp, cut(timestampRecord(makeTimestamp("another turn")), 12)})},
        {"utility", "short-minefield",
         concat({timestamp, cut(minefieldRecord(700, 1, 2, 3, 4), 15)})},
        {"utility", "stray-bytes", concat({timestamp, text("\x01\x02\x03")})},
        {"utility", "size-65535-minefield-at-end",
         concat({timestamp,
                 ByteWriter().u16(0).u16(65535).bytes(minefieldPayload(800, 1, 2, 3, 16))})},
        {"utility", "size-65535-timestamp-at-end",
         concat({minefieldRecord(900, 1, 1, 1, 1), ByteWriter().u16(13).u16(65535).bytes(Bytes(
                                                       currentTurn.begin(), currentTurn.end()))})},
        {"utility", "size-65535-hides-timestamp",
         concat({ByteWriter().u16(7).u16(65535), timestamp, minefieldRecord(901, 1, 1, 1, 1)})},
    };
}

// The numbers include both sides of the 32-bit limit: -2147483648 still fits, 2147483648 is one
// too high. \x1a is the DOS end-of-file character, placed with a further line behind it.
std::vector<Seed> profileSeeds() {
    return {
        {"profile", "empty", {}},
        {"profile", "typical",
         text("[colours]\nPROFILE OWN,3\nPROFILE ENEMY,5\nprofile ally , 1, 3\n")},
        {"profile", "dos-text", text("PROFILE=OWN,3\r\nPROFILEENEMY,5\r\n\x1aPROFILE ALLY,9\r\n")},
        {"profile", "line-shapes",
         text("PROFILEOWN,3\nPROFILE = OWN,4\nPROFILE OWN,1,2,3\nPROFILE OWN ,3\nPROFILE ,7\n"
              "PROFILE NOCOMMA 5\nPROFILES X,1\nPROFIL\nPROFILE\n  PROFILE\t=\t\nPROFILE\t= "
              "\tTAB,6\n")},
        {"profile", "numbers",
         text("PROFILE A,99999999999\nPROFILE B,-99999999999\nPROFILE C, +12x\nPROFILE D,\n"
              "PROFILE E,x1\nPROFILE F,-2147483648\nPROFILE G,2147483648\nPROFILE H,\t-0\n")},
        {"profile", "bytes", text("\t\v PROFILE \xe4\xf6,5 \f\n\xa0PROFILE X,1\n\rPROFILE Y,2")},
        {"profile", "long-lines",
         text("PROFILE " + std::string(300, 'N') + "," + std::string(200, ',') + "17\n" +
              std::string(1000, ' ') + "PROFILE OWN," + std::string(100, '9') + "\n")},
    };
}

// Races run from 1 to 11, so 0 and 12 are the nearest numbers outside, and 111 starts with a valid
// one. The names match the fixed profiles of the race-colour target, such as MAX, MIN, ZERO and
// the one ending in a space; renaming a profile there makes a seed here miss it.
std::vector<Seed> raceColorSeeds() {
    return {
        {"race_color", "empty", {}},
        {"race_color", "typical", text("RACECOLOR1=OWN\nRACECOLOR2=ENEMY\nracecolor3=ally\n")},
        {"race_color", "race-numbers",
         text("RACECOLOR01=OWN\nRACECOLOR 7=ENEMY\nRACECOLOR11=ALLY\nRACECOLOR0=OWN\n"
              "RACECOLOR12=OWN\nRACECOLOR-1=OWN\nRACECOLOR=1\nRACECOLOR111=OWN\nRACECOLOR  5=OWN\n"
              "RACECOLOR+9=OWN\n")},
        {"race_color", "names",
         text("RACECOLOR1OWN\nRACECOLOR 1 OWN\nRACECOLOR2=\nRACECOLOR3\tneg\nRACECOLOR4=A=B\n"
              "RACECOLOR5=own \nRACECOLOR6=MAX\nRACECOLOR7=MIN\nRACECOLOR8=ZERO\n"
              "RACECOLOR9=unknown\nRACECOLOR10=\xe4\xf6\nRACECOLOR1=ENEMY")},
        {"race_color", "dos-text",
         text("RACECOLOR1=OWN\r\nPROFILE OWN,3\r\n\x1aRACECOLOR2=ALLY\r\n")},
        {"race_color", "long-lines",
         text("RACECOLOR11" + std::string(300, '=') + "ENEMY\n" + std::string(1000, '\t') +
              "RACECOLOR 3 " + std::string(200, 'X') + " OWN\n")},
    };
}

// Files are given in the order of gameFileNames, and any beyond the fourth are ignored.
Bytes game(const std::vector<Bytes>& files) {
    GameFiles parts;
    for (std::size_t i = 0; i < files.size() && i < parts.size(); ++i) {
        // Parts not reached stay without a value and so are not written, whereas an empty Bytes
        // still counts as a file. That is why "bytes-behind-records" yields two empty colour files
        // and "no-colour-files" yields none.
        parts[i] = files[i];
    }
    return joinGameInput(parts);
}

std::vector<Seed> gameSeeds() {
    const Bytes plain = turnRecordBytes(firstTurn, {chunkBytes("DATA", 2, text("abcdef"))});
    // Carries the time stamp of the current turn, which the second database record shares. Id 500
    // is just too low to be stored, and the last minefield has an owner beyond race 11 and
    // negative units.
    const Bytes utility =
        concat({timestampRecord(currentTurn), minefieldRecord(501, 10, 20, 1, 49),
                minefieldRecord(777, 30, 40, 2, 100), minefieldRecord(500, 1, 1, 1, 1),
                minefieldRecord(2000, 50, 60, 12, -4)});
    const Bytes profiles = text("PROFILE OWN,3\r\nPROFILE ENEMY,5\r\n");
    const Bytes colours = text("RACECOLOR1=OWN\r\nRACECOLOR2=ENEMY\r\n");
    // Puts the older turn in front, so the record that matches the utility file is never the first
    // one.
    const auto withCurrent = [&](const std::vector<Bytes>& chunks) {
        return databaseBytes({plain, turnRecordBytes(currentTurn, chunks)});
    };
    // Its three markers agree with the count and leave "tail" as trailing bytes. An update keeps
    // the two foreign markers, drops the own one and puts the new markers in front of those four
    // bytes.
    const Bytes updated = withCurrent(
        {chunkBytes("INFO", 1, text("i")),
         markChunk(3, concat({foreignMarker, ownMarker, foreignMarker, text("tail")}))});
    return {
        {"game", "new-markers",
         game({withCurrent({chunkBytes("INFO", 1, text("i"))}), utility, profiles, colours})},
        {"game", "update-markers", game({updated, utility, profiles, colours})},
        {"game", "negative-count",
         game({withCurrent({markChunk(-3, concat({ownMarker, foreignMarker}))}), utility, profiles,
               colours})},
        {"game", "count-beyond-payload",
         game({withCurrent({markChunk(9, concat({foreignMarker, ownMarker, text("abc")}))}),
               utility})},
        {"game", "two-mark-chunks",
         game({withCurrent({markChunk(1, ownMarker), markChunk(1, foreignMarker)}), utility,
               profiles, colours})},
        {"game", "same-timestamp-twice",
         game({databaseBytes({turnRecordBytes(currentTurn, {}),
                              turnRecordBytes(currentTurn, {markChunk(1, ownMarker)})}),
               utility, profiles, colours})},
        {"game", "negative-record-length",
         game({concat({databaseBytes({plain}), recordWithLength(currentTurn, 0x80000000, {})}),
               utility})},
        {"game", "bytes-behind-records",
         game({concat({updated, text("garbage behind")}), utility, {}, {}})},
        {"game", "database-only", game({updated})},
        {"game", "no-colour-files", game({updated, utility})},
        {"game", "current-turn-missing",
         game({databaseBytes({plain}), utility, profiles, colours})},
        {"game", "not-a-database", game({cut(updated, 14), utility})},
        {"game", "invalid-record", game({cut(updated, updated.size() - 3), utility})},
        {"game", "read-error",
         game({updated, cut(utility, utility.size() - 2), profiles, colours})},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<Seed> seeds;
    // The temporary list that make() returns lives until the inner loop ends, so its seeds can be
    // moved out. A new builder has to be added to this list or its seeds are not written.
    for (std::vector<Seed> (*make)() :
         {databaseSeeds, utilitySeeds, profileSeeds, raceColorSeeds, gameSeeds}) {
        for (Seed& seed : make()) {
            seeds.push_back(std::move(seed));
        }
    }
    for (const Seed& seed : seeds) {
        // Does nothing when the directory exists, so repeated runs and several seeds of one target
        // work.
        std::filesystem::create_directories(root / seed.target);
        writeBytes((root / seed.target / seed.name).string(), seed.bytes);
    }
    std::printf("wrote %zu seeds below %s\n", seeds.size(), root.string().c_str());
    return 0;
}
