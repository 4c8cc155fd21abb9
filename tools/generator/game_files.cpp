/*
 * Writes a random but repeatable game directory: a turn database, a utility file and two colour
 * files. The time stamps are made first, because the database gets one record for each of them and
 * the utility file names one of them as the current turn. Binary content is put together in a
 * ByteSink and goes to disk through OutputFile, which turns file errors into GeneratorError. All
 * content is drawn from generators seeded by the options, so adding, dropping or reordering a draw
 * changes everything drawn after it from the same generator.
 */
#include "generator/game_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/timestamp.h"
#include "config/configuration.h"
#include "database/database_file.h"
#include "database/turn_record.h"
#include "generator/byte_sink.h"
#include "generator/random.h"
#include "markers/marker_chunk.h"
#include "utility/minefield_table.h"
#include "utility/utility_file.h"

namespace {

// Separate streams, so that for one seed the database does not change when only the utility
// options do, and the other way round.
constexpr std::uint32_t databaseStream = 0x0000D00B;
constexpr std::uint32_t utilityStream = 0x000117F1;
constexpr std::uint32_t colorStream = 0x000C0102;

// ---- files

std::string pathIn(const GeneratorOptions& options, const std::string& name) {
    return (std::filesystem::path(options.outDirectory) / name).string();
}

// A file that is created or emptied on construction and counts the bytes written to it. Callers
// end with close(), since an error in the destructor of the stream would go unnoticed.
class OutputFile {
  public:
    explicit OutputFile(std::string filePath)
        : path(std::move(filePath)), file(path, std::ios::binary | std::ios::trunc) {
        if (!file.is_open()) {
            throw GeneratorError("can't create " + path);
        }
    }
    void write(const std::vector<std::uint8_t>& bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        written += bytes.size();
        if (!file) {
            throw GeneratorError("write error on " + path);
        }
    }
    // Closing flushes what the stream still buffers, so a full disk may show up only here; the
    // state is therefore checked once more before the count is returned.
    std::uint64_t close() {
        file.close();
        if (!file) {
            throw GeneratorError("write error on " + path);
        }
        return written;
    }

  private:
    // Declared before file, because members are initialized in this order and file opens path.
    std::string path;
    std::ofstream file;
    std::uint64_t written = 0;
};

void randomBytes(ByteSink& sink, Random& random, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        sink.u8(random.byte());
    }
}

// ---- time stamps

struct Date {
    std::uint32_t year;
    std::uint32_t month;
    std::uint32_t day;
};

// The month counts from 1. February has 29 days in 2000 and 2028, but 28 in 2100, which is
// divisible by 100 and not by 400.
std::uint32_t daysInMonth(std::uint32_t year, std::uint32_t month) {
    static constexpr std::array<std::uint32_t, 12> days = {31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The carry runs from day to month to year: 12-31-1999 becomes day 32, then day 1 of month 13,
// then 01-01-2000.
void nextDay(Date& date) {
    if (++date.day > daysInMonth(date.year, date.month)) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
}

// The lowest `width` decimal digits of the value, with leading zeros.
std::string digits(std::uint32_t value, int width) {
    // Filled from the right, so digits(7, 2) gives "07"; digits that do not fit the width are
    // dropped.
    std::string text(static_cast<std::size_t>(width), '0');
    for (int place = width - 1; place >= 0; --place) {
        text[static_cast<std::size_t>(place)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return text;
}

// One per turn, a day apart from a random start, each at a random time of its day.
std::vector<Timestamp> makeTimestamps(std::uint32_t turns, Random& random) {
    const std::uint32_t year = random.between(1995, 2030);
    const std::uint32_t month = random.between(1, 12);
    // Day 28 is the latest start because every month has it, so the first date is valid without a
    // look at the month.
    const std::uint32_t day = random.between(1, 28);
    Date date{year, month, day};
    std::vector<Timestamp> timestamps;
    for (std::uint32_t turn = 0; turn < turns; ++turn) {
        // Drawn one by one: the order in which function arguments are evaluated is unspecified.
        const std::uint32_t hour = random.between(0, 23);
        const std::uint32_t minute = random.between(0, 59);
        const std::uint32_t second = random.between(0, 59);
        // Date and time follow each other without a separator, as in "03-07-200109:05:00": 10
        // characters of date and 8 of time, the 18 bytes of a stamp.
        const std::string text = digits(date.month, 2) + "-" + digits(date.day, 2) + "-" +
                                 digits(date.year, 4) + digits(hour, 2) + ":" + digits(minute, 2) +
                                 ":" + digits(second, 2);
        Timestamp timestamp;
        std::copy_n(text.begin(), timestampSize, timestamp.begin());
        timestamps.push_back(timestamp);
        nextDay(date);
    }
    return timestamps;
}

// ---- the turn database

void randomTag(ByteSink& sink, Random& random) {
    // Drawn again while it equals the marker tag, so that random chunk content never appears under
    // the tag of a marker chunk.
    std::array<char, 4> tag{};
    do {
        for (char& letter : tag) {
            letter = static_cast<char>('A' + random.between(0, 25));
        }
    } while (std::equal(tag.begin(), tag.end(), markerChunkTag.begin()));
    sink.text(std::string_view(tag.data(), tag.size()));
}

// The markers of a "MARK" chunk: the foreign ones and 1 to 3 own ones, mixed.
std::uint32_t markMarkers(ByteSink& sink, Random& random, const GeneratorOptions& options) {
    // At least one own marker is present even when no foreign ones are asked for, so the chunk is
    // never empty. The return value is the number of both kinds together.
    const std::uint32_t own = random.between(1, maximumOwnMarkers);
    std::vector<bool> isOwn(options.foreignMarkers + own, false);
    std::fill_n(isOwn.begin(), own, true);
    // A Fisher-Yates shuffle: each step swaps the last open place with a random one at or before
    // it, then closes it. The flags alone are mixed; the markers are drawn afterwards in the final
    // order.
    for (std::size_t i = isOwn.size(); i > 1; --i) {
        const std::size_t j = random.between(0, static_cast<std::uint32_t>(i - 1));
        const bool kept = isOwn[i - 1];
        isOwn[i - 1] = isOwn[j];
        isOwn[j] = kept;
    }
    for (const bool ownMarker : isOwn) {
        if (ownMarker) {
            // The low byte is fixed at 7 and the high byte is 1 to 15: a draw of 3 gives 3 * 256 +
            // 7 = 775, or 0x0307. Both branches write six 16-bit words, so each marker takes 12
            // bytes.
            sink.u16(random.between(1, 15) * 256 + 7);
            sink.u16(random.between(0, 4095));
            sink.u16(random.between(0, 4095));
            sink.u16(0);
            sink.u16(ownMarkerTag);
            sink.u16(random.between(0, 316));
        } else {
            for (int word = 0; word < 4; ++word) {
                sink.u16(random.word());
            }
            // The fifth word tells own markers from foreign ones, so a random word that happens to
            // equal the own tag is replaced.
            std::uint16_t tag = random.word();
            while (tag == ownMarkerTag) {
                tag = random.word();
            }
            sink.u16(tag);
            sink.u16(random.word());
        }
    }
    return static_cast<std::uint32_t>(isOwn.size());
}

// `parts` sizes that add up to `total`, split at random places.
std::vector<std::uint32_t> splitBytes(std::uint32_t total, std::uint32_t parts, Random& random) {
    // The sorted cuts bound the parts: for a total of 100 in 3 parts, cuts at 70 and 20 give the
    // sizes 20, 50 and 30. Equal cuts, or a cut at either end, give a part of size 0. With no
    // parts the result is empty and the total is not used.
    std::vector<std::uint32_t> cuts;
    for (std::uint32_t i = 1; i < parts; ++i) {
        cuts.push_back(random.between(0, total));
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::uint32_t> sizes;
    std::uint32_t previous = 0;
    for (const std::uint32_t cut : cuts) {
        sizes.push_back(cut - previous);
        previous = cut;
    }
    if (parts > 0) {
        sizes.push_back(total - previous);
    }
    return sizes;
}

// Builds one record as tag, length, turn header and chunks. Whatever the buffer held is discarded
// first, so the caller can use one buffer for all turns.
void buildTurnRecord(ByteSink& record, const Timestamp& timestamp, Random& random,
                     const GeneratorOptions& options) {
    record.clear();
    record.bytes(std::vector<std::uint8_t>(recordTag.begin(), recordTag.end()));
    record.u32(0);  // the length, filled in below
    // The header is random except for the time stamp at its fixed offset; the second fill covers
    // what is left behind the stamp.
    randomBytes(record, random, timestampOffsetInHeader);
    record.bytes(std::vector<std::uint8_t>(timestamp.begin(), timestamp.end()));
    randomBytes(
        record, random,
        static_cast<std::uint32_t>(turnHeaderSize - timestampOffsetInHeader - timestampSize));

    const std::uint32_t chunkCount = random.between(options.chunksMin, options.chunksMax);
    const bool withMark = options.markChunks && chunkCount > 0;
    // Without a marker chunk the place is chunkCount, which the loop over the chunks never
    // reaches.
    const std::uint32_t markPlace = withMark ? random.between(0, chunkCount - 1) : chunkCount;

    // The marker content is built ahead of the chunks because its size must be known before the
    // remaining bytes can be shared out.
    ByteSink mark;
    std::uint32_t markCount = 0;
    if (withMark) {
        markCount = markMarkers(mark, random, options);
        // With a fixed chunk size the markers are followed by random filler up to that size. The
        // size must be no smaller than the markers, 12 bytes each, since the subtraction is
        // unsigned.
        if (options.chunkBytes) {
            randomBytes(mark, random,
                        *options.chunkBytes - static_cast<std::uint32_t>(mark.size()));
        }
    }
    const std::uint32_t otherChunks = chunkCount - (withMark ? 1 : 0);
    std::vector<std::uint32_t> sizes;
    if (options.chunkBytes) {
        sizes.assign(otherChunks, *options.chunkBytes);
    } else {
        // turnBytes covers the chunk headers and the marker content, but not the turn header. With
        // 4 chunks, what is left after 4 chunk headers and the markers is split among the other 3.
        // If turnBytes is too small for the fixed part, the other chunks become empty instead of
        // the difference wrapping around.
        const std::uint64_t fixed = std::uint64_t{chunkHeaderSize} * chunkCount + mark.size();
        const std::uint64_t left = options.turnBytes > fixed ? options.turnBytes - fixed : 0;
        sizes = splitBytes(static_cast<std::uint32_t>(left), otherChunks, random);
    }

    // Counted apart from place, because the marker chunk takes a place but has no entry in sizes.
    std::size_t nextSize = 0;
    for (std::uint32_t place = 0; place < chunkCount; ++place) {
        if (place == markPlace) {
            record.bytes(std::vector<std::uint8_t>(markerChunkTag.begin(), markerChunkTag.end()));
            record.u32(static_cast<std::uint32_t>(mark.size()));
            // Where the other chunks carry a random word, this one carries its marker count.
            // Filler behind the markers is part of the size but not of the count.
            record.u16(markCount);
            record.bytes(mark.result());
            continue;
        }
        const std::uint32_t size = sizes[nextSize++];
        randomTag(record, random);
        record.u32(size);
        record.u16(random.word());
        randomBytes(record, random, size);
    }
    // Offset 4 is the length field behind the tag. The length counts the chunks with their
    // headers, without the record prefix and the turn header, and is known only now.
    record.patchU32(4,
                    static_cast<std::uint32_t>(record.size() - recordPrefixSize - turnHeaderSize));
}

// Writes turn by turn, so no more than one record is held in memory. One generator serves all
// turns, which makes the content of a turn depend on the draws for those before it.
std::uint64_t writeDatabase(const std::string& path, const std::vector<Timestamp>& timestamps,
                            const GeneratorOptions& options) {
    Random random(options.seed ^ databaseStream);
    OutputFile file(path);
    file.write(std::vector<std::uint8_t>(databaseFileMagic.begin(), databaseFileMagic.end()));
    ByteSink record;
    for (const Timestamp& timestamp : timestamps) {
        buildTurnRecord(record, timestamp, random, options);
        file.write(record.result());
    }
    return file.close();
}

// ---- the utility file

void otherRecord(ByteSink& sink, Random& random) {
    // The type of the time stamp is moved to 40, outside the drawn range, so a filler record can
    // never replace the current stamp. This takes a single draw, where a repeated one would vary
    // in number.
    std::uint32_t type = random.between(1, 39);
    if (type == timestampType) {
        type = 40;
    }
    const std::uint32_t size = random.between(0, 40);
    sink.u16(type);
    sink.u16(size);
    randomBytes(sink, random, size);
}

std::uint64_t writeUtilityFile(const std::string& path, const Timestamp& current,
                               const GeneratorOptions& options) {
    Random random(options.seed ^ utilityStream);
    ByteSink sink;
    // The loop draws its count once, in the initializer, and then counts down.
    for (std::uint32_t i = random.between(1, 3); i > 0; --i) {
        otherRecord(sink, random);
    }
    sink.u16(timestampType);
    sink.u16(timestampSize);
    sink.bytes(std::vector<std::uint8_t>(current.begin(), current.end()));
    for (std::uint32_t i = 0; i < options.minefields; ++i) {
        if (random.oneIn(5)) {
            otherRecord(sink, random);
        }
        sink.u16(minefieldType);
        sink.u16(MinefieldRecord::encodedSize);
        // Ids run upward without gaps: firstId 501 gives 501, 502, 503. The sum is signed, so a
        // negative firstId works too, and the field takes it as 16 bits.
        sink.u16(static_cast<std::uint32_t>(options.firstId + static_cast<std::int32_t>(i)));
        sink.u16(random.between(0, 4095));            // x
        sink.u16(random.between(0, 4095));            // y
        sink.u16(random.between(1, options.owners));  // owner
        sink.u32(random.between(0, 100000));          // units
        // Four 16-bit fields and the 32-bit units make 12 bytes; these 6 complete the 18 of a
        // minefield record.
        randomBytes(sink, random, 6);
    }
    for (std::uint32_t i = random.between(0, 2); i > 0; --i) {
        otherRecord(sink, random);
    }
    OutputFile file(path);
    file.write(sink.result());
    return file.close();
}

// ---- the colour files

void writeText(const std::string& path, const std::vector<std::string>& lines) {
    ByteSink sink;
    for (const std::string& line : lines) {
        sink.text(line);
        // The file is opened in binary mode, so these two bytes arrive unchanged on every
        // platform.
        sink.text("\r\n");
    }
    OutputFile file(path);
    file.write(sink.result());
    file.close();
}

// The race number that a player id of one or two digits stands for, so "7" gives 7. Other ids give
// 0, which matches no race because races count from 1. The length limit also keeps std::stoi
// within range.
std::uint32_t ownRace(const std::string& player) {
    if (player.empty() || player.size() > 2 ||
        !std::all_of(player.begin(), player.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::stoi(player));
}

void writeColorFiles(const std::string& profilePath, const std::string& raceColorPath,
                     const GeneratorOptions& options) {
    Random random(options.seed ^ colorStream);
    static const std::array<const char*, 4> profiles = {"OWN", "ALLY", "ENEMY", "NEUTRAL"};
    std::vector<std::string> profileLines = {"; ZEM profiles, made by zem10k_generate",
                                             "[Profiles]"};
    for (const char* profile : profiles) {
        profileLines.push_back(std::string("PROFILE ") + profile + "," +
                               std::to_string(random.between(1, 15)));
    }
    writeText(profilePath, profileLines);

    std::vector<std::string> raceLines = {"; race colours of player " + options.player,
                                          "[RaceColors]"};
    const std::uint32_t own = ownRace(options.player);
    for (std::uint32_t race = 1; race <= static_cast<std::uint32_t>(raceCount); ++race) {
        // Index 0 is left to the player's own race; the others draw from 1 to 3. No draw is made
        // for the own race, so the player id also shifts the draws of the races after it.
        const char* profile = race == own ? profiles[0] : profiles[random.between(1, 3)];
        raceLines.push_back("RACECOLOR" + std::to_string(race) + "=" + profile);
    }
    writeText(raceColorPath, raceLines);
}

}  // namespace

GeneratedGame writeGameDirectory(const GeneratorOptions& options) {
    std::error_code error;
    // A directory that exists already is no error, and files of the same names in it are
    // overwritten.
    std::filesystem::create_directories(options.outDirectory, error);
    if (error) {
        throw GeneratorError("can't create directory " + options.outDirectory + ": " +
                             error.message());
    }
    GeneratedGame game;
    game.databaseName = "zem" + options.player + ".db";
    game.utilityName = "util" + options.player + ".dat";
    game.profileName = "zem.ini";
    game.raceColorName = "zemclr" + options.player + ".ini";

    // Seeded with the plain seed, apart from the other streams. Database and utility file share
    // this one list, which is how the current turn is sure to be in the database.
    Random timestampRandom(options.seed);
    const std::vector<Timestamp> timestamps = makeTimestamps(options.turns, timestampRandom);
    game.databaseBytes = writeDatabase(pathIn(options, game.databaseName), timestamps, options);
    // currentTurn counts from 1 and must lie within 1 to turns: with 5 turns, 5 picks the last
    // stamp, at index 4.
    game.utilityBytes = writeUtilityFile(pathIn(options, game.utilityName),
                                         timestamps[options.currentTurn - 1], options);
    writeColorFiles(pathIn(options, game.profileName), pathIn(options, game.raceColorName),
                    options);
    return game;
}
