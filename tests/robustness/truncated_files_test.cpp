// Every prefix of a valid database and of a valid utility file, as a player meets them when a
// copy or an unpacking was cut short: the built tool either completes its run or ends with
// exit status 1 and a last line "ERROR: ...", and after an error the database is byte for
// byte as it was. Where each prefix ends decides which: this test works that out from the
// record boundaries and expects exactly that outcome and, after a complete run, exactly the
// database that a run on the complete records writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace {

using namespace robustness;

const std::string notFound = "current turn not in ZEM database. Remember unpack + zem/b first";

struct Expected {
    std::string error;  // empty for a complete run
    Bytes database;     // the database afterwards
};

// Runs the tool on a game directory with these two files and holds the result against the
// expected outcome.
testing::AssertionResult runEndsAsExpected(const Bytes& database, const Bytes& utility,
                                           const Expected& expected) {
    ScratchDirectory game;
    ScratchDirectory workingDirectory;
    writeGame(game, database, utility);
    const ToolResult result =
        runTool({"3", game.path().string()}, workingDirectory.path().string());

    const int status = expected.error.empty() ? 0 : 1;
    if (result.exitStatus != status) {
        return testing::AssertionFailure()
               << "exit status " << result.exitStatus << ", not " << status << "; output:\n"
               << result.output << result.errorOutput;
    }
    if (status == 1 && lastLine(result.output) != "ERROR: " + expected.error) {
        return testing::AssertionFailure() << "last line \"" << lastLine(result.output)
                                           << "\", not \"ERROR: " << expected.error << "\"";
    }
    if (game.read("zem3.db") != expected.database) {
        return testing::AssertionFailure() << (status == 0 ? "the database is not what a run writes"
                                                           : "the failed run changed the database");
    }
    if (game.entries() != gameFiles) {
        return testing::AssertionFailure() << "the run left another file in the game directory";
    }
    return testing::AssertionSuccess();
}

TEST(TruncatedDatabase, EveryPrefixEndsInACompleteRunOrAnErrorThatKeepsIt) {
    const std::vector<Bytes> before = {firstRecord(), currentRecordBefore(), lastRecord()};
    const std::vector<Bytes> after = {firstRecord(), currentRecordAfter(), lastRecord()};
    const Bytes database = databaseBytes(before);
    std::vector<std::size_t> ends = {15};  // behind the magic, then behind each record
    for (const Bytes& record : before) {
        ends.push_back(ends.back() + record.size());
    }
    ASSERT_EQ(ends.back(), database.size());

    for (std::size_t length = 0; length <= database.size(); ++length) {
        const Bytes prefix(database.begin(), database.begin() + length);
        Expected expected{"", prefix};
        if (length < 15) {
            expected.error = "this is not a ZEM database";
        } else {
            std::size_t complete = 0;
            while (complete < before.size() && ends[complete + 1] <= length) {
                ++complete;
            }
            if (complete < before.size() && length - ends[complete] >= 8) {
                expected.error = "invalid file format";  // a record begins but is cut short
            } else if (complete < 2) {
                expected.error = notFound;
            } else {
                // Loading ends normally behind the complete records, the current turn among
                // them; the cut-off bytes behind them are not written back.
                expected.database =
                    databaseBytes(std::vector<Bytes>(after.begin(), after.begin() + complete));
            }
        }
        ASSERT_TRUE(runEndsAsExpected(prefix, utilityFile(), expected))
            << "database cut to " << length << " of " << database.size() << " bytes";
    }
}

TEST(TruncatedUtilityFile, EveryPrefixEndsInACompleteRunOrAnErrorThatKeepsTheDatabase) {
    const std::vector<Bytes> records = utilityRecords();
    const Bytes utility = utilityFile();
    const Bytes database = databaseBefore();

    for (std::size_t length = 0; length <= utility.size(); ++length) {
        bool timestampRead = false;
        std::size_t minefieldsRead = 0;
        std::string error;
        std::size_t start = 0;
        for (const Bytes& record : records) {
            const bool isMinefield = record[0] == 0;
            if (start + record.size() <= length) {
                timestampRead = timestampRead || record[0] == 13;
                minefieldsRead += isMinefield ? 1 : 0;
            } else {
                // Fewer than 4 bytes of a header end the records; so does a time stamp or a
                // skipped payload cut short. A minefield cut short is a read error.
                if (length - start >= 4 && isMinefield) {
                    error = "read error";
                }
                break;
            }
            start += record.size();
        }
        Expected expected{error, database};
        if (error.empty() && !timestampRead) {
            expected.error = notFound;
        } else if (error.empty()) {
            expected.database =
                databaseBytes({firstRecord(), currentRecordAfter(minefieldsRead), lastRecord()});
        }
        const Bytes prefix(utility.begin(), utility.begin() + length);
        ASSERT_TRUE(runEndsAsExpected(database, prefix, expected))
            << "utility file cut to " << length << " of " << utility.size() << " bytes";
    }
}

}  // namespace
