// What a run of the built tool does while another holds its database's lock, as the lock tests
// of every system check it, whichever way the test itself holds the lock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/background_run.h"
#include "support/robustness_support.h"
#include "support/run_tool.h"

namespace robustness {

// What a run prints once it has waited a second for another run.
inline std::string waitingLine(const ScratchDirectory& game) {
    return "warning: " + game.file("zem3.db") + " is in use by another run; waiting up to 30 s\n";
}

// `waiting` was started on `game` while the test holds the lock: it says that it waits while it
// still waits; once `release` lets the lock go, it prints and writes what a run that did not
// wait prints and writes, and that one prints no such line.
template <typename Release>
void expectTheWaitingRunGoesOnOnceReleased(const ScratchDirectory& game, BackgroundRun& waiting,
                                           Release release) {
    const bool told =
        waiting.waitForUnreadOutput(waitingLine(game).size(), std::chrono::seconds(20));
    const bool stillWaiting = waiting.running();
    release();
    const std::string output = waiting.readOutput();
    EXPECT_TRUE(told) << "the run did not say that it waits";
    EXPECT_TRUE(stillWaiting) << "the run ended while the database was held";
    EXPECT_EQ(waiting.wait(), 0) << output;
    const Bytes afterWaiting = game.read("zem3.db");

    writeGame(game, databaseBefore(), utilityFile());
    const ToolResult unheld = runTool({"3", game.path().string()});
    EXPECT_EQ(unheld.exitStatus, 0);
    EXPECT_EQ(unheld.output.rfind("Loading " + game.file("zem3.db") + "...\n", 0), 0u)
        << "a run that did not wait: " << unheld.output;
    EXPECT_EQ(output, waitingLine(game) + unheld.output);
    EXPECT_TRUE(afterWaiting == databaseAfter());
    EXPECT_TRUE(game.read("zem3.db") == databaseAfter());
}

}  // namespace robustness
