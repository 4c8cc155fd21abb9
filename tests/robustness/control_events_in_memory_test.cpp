// An end of the process asked for on a thread of its own, as Windows' console control handler
// asks for it (Ctrl-C, Ctrl-Break, a closed window), handed over to a save in memory: the save is
// held at each of its steps while the event is handed to the hand-over. Before the hold the run
// ends with the temporary file removed and the database as it was, the rename never made; from
// the hold on the run finishes the save. Without the main thread, the handler ends the run
// itself once its wait is over.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_sequence.h"
#include "platform/end_handover.h"
#include "support/case_name.h"
#include "support/fail_capture.h"
#include "support/faulty_platform.h"
#include "support/in_process.h"
#include "support/memory_game.h"
#include "support/output_capture.h"

namespace {

using namespace robustness;
using Event = EndHandover::Event;

constexpr std::chrono::milliseconds shortWait(20);

// The end of the process as a test sees it: on the main thread it unwinds the run.
struct ProcessEnded {};

// A save that hands its end of process to an EndHandover, as the system's does on Windows,
// and calls `atStep` at each of its steps: before each counted call and just before and after
// the hold and the rename.
class HandedOverSave final : public SaveFileSystem {
  public:
    HandedOverSave(SaveFileSystem& below, EndHandover& handover,
                   std::function<void(const std::string&)> atStep)
        : below(below), handover(handover), atStep(std::move(atStep)) {}

    // Removes the pending file, as the clean-up does.
    void removePending() {
        if (pendingDirectory != nullptr) {
            below.removeFile(*pendingDirectory, pendingEntry);
        }
    }

    Opening openExisting(const HeldDirectory& directory, const std::string& entry) override {
        return below.openExisting(directory, entry);
    }
    void closeExisting(Handle file) override { below.closeExisting(file); }
    bool mayWrite(const HeldDirectory& directory, const std::string& entry) override {
        return below.mayWrite(directory, entry);
    }
    bool appendOnly(const HeldDirectory& directory) override { return below.appendOnly(directory); }
    bool mayReplace(const HeldDirectory& directory, const std::string& entry) override {
        return below.mayReplace(directory, entry);
    }
    Opening createExclusive(const HeldDirectory& directory, const std::string& entry,
                            unsigned permissions) override {
        atStep("create");
        return below.createExclusive(directory, entry, permissions);
    }
    bool copyAttributes(Handle from, Handle to) override {
        atStep("copy attributes");
        return below.copyAttributes(from, to);
    }
    Written writeSomeGathered(Handle file, const Piece* pieces, std::size_t count) override {
        atStep("write " + std::to_string(++writes));
        return below.writeSomeGathered(file, pieces, count);
    }
    std::size_t pieceLimit() override { return below.pieceLimit(); }
    bool gathersInPlace() override { return below.gathersInPlace(); }
    void startWriteback(Handle file, std::uint64_t offset, std::uint64_t length) override {
        below.startWriteback(file, offset, length);
    }
    bool syncFile(Handle file) override {
        atStep("sync");
        return below.syncFile(file);
    }
    bool closeFile(Handle file) override {
        atStep("close");
        return below.closeFile(file);
    }
    bool replaceFile(const HeldDirectory& directory, const std::string& from,
                     const std::string& to) override {
        atStep("rename");
        renamed = below.replaceFile(directory, from, to);
        atStep("renamed");
        return renamed;
    }
    bool removeFile(const HeldDirectory& directory, const std::string& entry) override {
        return below.removeFile(directory, entry);
    }
    std::vector<std::string> entryNames(const HeldDirectory& directory) override {
        return below.entryNames(directory);
    }
    void syncDirectory(const HeldDirectory& directory) override {
        atStep("sync directory");
        below.syncDirectory(directory);
    }
    std::size_t nameLimit(const HeldDirectory& directory) override {
        return below.nameLimit(directory);
    }
    void setPendingFile(const HeldDirectory& directory, const std::string& entry) override {
        pendingDirectory = &directory;
        pendingEntry = entry;
    }
    void clearPendingFile() override { pendingDirectory = nullptr; }
    void holdEndingSignals() override {
        atStep("hold");
        handover.hold();
        atStep("held");
    }

    bool renamed = false;

  private:
    SaveFileSystem& below;
    EndHandover& handover;
    std::function<void(const std::string&)> atStep;
    const HeldDirectory* pendingDirectory = nullptr;
    std::string pendingEntry;
    int writes = 0;
};

struct SaveStep {
    const char* name;
    Event event;
    bool ends;  // before the hold: the run ends; from it on: the save is finished
};

class ControlEventDuringTheSave : public testing::TestWithParam<SaveStep> {};

TEST_P(ControlEventDuringTheSave, EndsBeforeTheHoldAndFinishesFromItOn) {
    const SaveStep& step = GetParam();
    MemoryFileSystem files;
    putGame(files, databaseBefore(), utilityFile());
    FaultyPlatform faulty(files.platform());

    // What the end of the process found, taken when it came, as a process that ends leaves it.
    std::optional<std::vector<std::string>> entriesAtTheEnd;
    std::optional<Bytes> databaseAtTheEnd;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> actions;
    std::mutex actionsMutex;
    HandedOverSave* save = nullptr;
    EndHandover handover({[&] {
                              save->removePending();
                              const std::lock_guard<std::mutex> lock(actionsMutex);
                              actions.push_back("remove");
                          },
                          [&] {
                              {
                                  const std::lock_guard<std::mutex> lock(actionsMutex);
                                  actions.push_back("end");
                              }
                              entriesAtTheEnd = files.entries(memoryGame);
                              databaseAtTheEnd = files.bytes(inGame("zem3.db"));
                              if (std::this_thread::get_id() == mainThread) {
                                  throw ProcessEnded{};
                              }
                          },
                          [&] {
                              const std::lock_guard<std::mutex> lock(actionsMutex);
                              actions.push_back("stop");
                          }},
                         std::chrono::seconds(20));
    std::optional<std::thread> handler;
    std::optional<EndHandover::Claim> claim;  // once the event came
    HandedOverSave handedOver(faulty, handover, [&](const std::string& name) {
        if (name == step.name && !handler) {
            // The handler's thread takes its decision here, while the save is held.
            // Only a claim waits for the main thread; the other waits are the hand-over's own
            // (below).
            claim = handover.claim(step.event);
            if (*claim == EndHandover::Claim::claimed) {
                handler.emplace([&handover] { handover.await(EndHandover::Claim::claimed); });
            }
        }
    });
    save = &handedOver;

    resetProgramState();
    bool ended = false;
    std::string failure;
    const std::string output = standardOutputOf([&] {
        try {
            failure = failureOf([&] {
                runZem10k({"3", memoryGame}, {faulty, handedOver, faulty});
            });
        } catch (const ProcessEnded&) {
            ended = true;
        }
    });
    forgetOpenedDatabase(files.platform());
    resetProgramState();
    ASSERT_TRUE(claim) << "the save had no step " << step.name;
    if (handler) {
        handler->join();
    }

    EXPECT_EQ(failure, "") << output;
    if (step.ends) {
        EXPECT_TRUE(ended) << "the run went on after the event at " << step.name;
        EXPECT_FALSE(handedOver.renamed) << "the database was replaced after the event";
        EXPECT_EQ(actions, (std::vector<std::string>{"remove", "end"}));
        ASSERT_TRUE(entriesAtTheEnd && databaseAtTheEnd);
        EXPECT_EQ(*entriesAtTheEnd, gameFiles) << "the temporary file was left";
        EXPECT_TRUE(*databaseAtTheEnd == databaseBefore());
    } else {
        EXPECT_FALSE(ended) << "the event at " << step.name << " ended the run";
        EXPECT_TRUE(actions.empty());
        EXPECT_EQ(claim, step.event == Event::interrupt ? EndHandover::Claim::goOn
                                                        : EndHandover::Claim::waitForEnd);
        EXPECT_EQ(output, wholeRunOutput());
        EXPECT_TRUE(files.bytes(inGame("zem3.db")) == databaseAfter());
        EXPECT_EQ(files.entries(memoryGame), gameFiles);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ControlEventDuringTheSave,
    testing::Values(
        SaveStep{"create", Event::interrupt, true}, SaveStep{"copy attributes", Event::close, true},
        SaveStep{"write 1", Event::interrupt, true}, SaveStep{"write 1", Event::close, true},
        SaveStep{"sync", Event::interrupt, true}, SaveStep{"close", Event::close, true},
        SaveStep{"hold", Event::interrupt, true}, SaveStep{"hold", Event::close, true},
        SaveStep{"held", Event::interrupt, false}, SaveStep{"held", Event::close, false},
        SaveStep{"rename", Event::interrupt, false}, SaveStep{"renamed", Event::close, false},
        SaveStep{"sync directory", Event::interrupt, false}),
    [](const testing::TestParamInfo<SaveStep>& info) {
        std::string name = std::string(info.param.name) +
                           (info.param.event == Event::interrupt ? " interrupt" : " close");
        for (char& character : name) {
            character = character == ' ' ? '_' : character;
        }
        return name;
    });

// The hand-over alone, the main thread played by the test.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> actions;
    std::vector<std::thread::id> threads;

    std::function<void()> record(const char* action) {
        return [this, action] {
            const std::lock_guard<std::mutex> lock(mutex);
            actions.push_back(action);
            threads.push_back(std::this_thread::get_id());
        };
    }
    EndHandover::Actions all() { return {record("remove"), record("end"), record("stop")}; }
};

TEST(EndHandover, AMainThreadThatDoesNotComeIsStoppedAndTheHandlerEndsTheRun) {
    Recorded recorded;
    EndHandover handover(recorded.all(), shortWait);
    std::thread::id handlerThread;
    std::thread handler([&] {
        handlerThread = std::this_thread::get_id();
        EXPECT_TRUE(handover.handle(Event::interrupt));
    });
    handler.join();
    // Stopped first, so that the main thread cannot go on while the file is removed.
    EXPECT_EQ(recorded.actions, (std::vector<std::string>{"stop", "remove", "end"}));
    EXPECT_EQ(recorded.threads, std::vector<std::thread::id>(3, handlerThread));
}

// A main thread that reaches the hold while the handler waits, at once or a while after the
// claim, ends the run itself, and the handler stops nothing. The hold runs on a thread of its
// own: where the handler did not wait but ended the run, the hold never returns, and the test
// fails instead of hanging (the hand-over and what it records are then left to that thread).
struct LateMainThread {
    const char* name;
    std::chrono::milliseconds afterTheClaim;
};

class EndHandoverWithAMainThread : public testing::TestWithParam<LateMainThread> {};

// What the test and the thread of its hold share; left to that thread where the hold never
// returns.
struct HoldOnAThread {
    Recorded recorded;
    EndHandover handover{recorded.all(), std::chrono::seconds(20)};
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> mainThread;  // once its hold returned
};

TEST_P(EndHandoverWithAMainThread, ThatComesInTimeEndsTheRunItself) {
    auto* shared = new HoldOnAThread;
    ASSERT_EQ(shared->handover.claim(Event::close), EndHandover::Claim::claimed);
    std::thread handler(
        [shared] { EXPECT_TRUE(shared->handover.await(EndHandover::Claim::claimed)); });
    const auto began = std::chrono::steady_clock::now();
    std::thread main([shared, delay = GetParam().afterTheClaim] {
        std::this_thread::sleep_for(delay);
        shared->handover.hold();
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->mainThread = std::this_thread::get_id();
        shared->changed.notify_all();
    });
    handler.join();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->changed.wait_for(lock, std::chrono::seconds(10),
                                  [shared] { return shared->mainThread.has_value(); })) {
        lock.unlock();
        main.detach();
        FAIL() << "the hold never returned: the handler ended the run without the main thread";
    }
    lock.unlock();
    main.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20))
        << "the handler did not see the main thread end the run";
    EXPECT_EQ(shared->recorded.actions, (std::vector<std::string>{"remove", "end"}));
    EXPECT_EQ(shared->recorded.threads, std::vector<std::thread::id>(2, *shared->mainThread));
    delete shared;
}

INSTANTIATE_TEST_SUITE_P(Moments, EndHandoverWithAMainThread,
                         testing::Values(LateMainThread{"AtOnce", std::chrono::milliseconds(0)},
                                         LateMainThread{"AHundredMillisecondsAfterTheClaim",
                                                        std::chrono::milliseconds(100)}),
                         caseName);

// From the hold on: an interrupt is handled at once; a close, after which the system ends the
// process, keeps the handler until its wait is over, so that the run ends first; a later event
// while an end is under way changes nothing.
TEST(EndHandover, FromTheHoldOnAnInterruptGoesOnAndACloseWaits) {
    Recorded recorded;
    EndHandover handover(recorded.all(), shortWait);
    handover.hold();
    EXPECT_EQ(handover.claim(Event::interrupt), EndHandover::Claim::goOn);
    EXPECT_EQ(handover.claim(Event::close), EndHandover::Claim::waitForEnd);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(handover.handle(Event::close));
    EXPECT_GE(std::chrono::steady_clock::now() - began, shortWait);
    EXPECT_TRUE(recorded.actions.empty());

    EndHandover ending(recorded.all(), std::chrono::seconds(20));
    ASSERT_EQ(ending.claim(Event::interrupt), EndHandover::Claim::claimed);
    EXPECT_EQ(ending.claim(Event::interrupt), EndHandover::Claim::waitForEnd);
    EXPECT_EQ(ending.claim(Event::close), EndHandover::Claim::waitForEnd);
    EXPECT_TRUE(recorded.actions.empty());
}

}  // namespace
