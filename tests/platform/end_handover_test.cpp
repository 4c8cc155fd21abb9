// The hand-over's ends that do not wait for the save: an end that comes before any file is
// pending stops the main thread and ends the process at once, and a run that ends by itself
// after an end claimed it ends as the event asked. The main thread is played by the test.
#include "platform/end_handover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Event = EndHandover::Event;

// Long enough that a test which waited for it would be seen; the tests never wait for it.
constexpr std::chrono::seconds longWait(20);

// The actions in the order they came; whether a file is pending is the test's to say.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> actions;
    bool filePending = false;

    std::function<void()> record(const char* action) {
        return [this, action] {
            const std::lock_guard<std::mutex> lock(mutex);
            actions.push_back(action);
        };
    }
    EndHandover::Actions all() {
        return {record("remove"), record("end"), record("stop"),
                [this] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    actions.push_back(filePending ? "pending" : "none pending");
                    return filePending;
                },
                record("resume")};
    }
};

TEST(EndHandoverBeforeAnyFile, TheHandlerStopsTheMainThreadAndEndsTheRunAtOnce) {
    Recorded recorded;
    EndHandover handover(recorded.all(), longWait);
    const auto began = std::chrono::steady_clock::now();
    std::thread handler([&] { EXPECT_TRUE(handover.handle(Event::interrupt)); });
    handler.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, longWait) << "the handler waited";
    EXPECT_EQ(recorded.actions, (std::vector<std::string>{"stop", "none pending", "end"}));
}

TEST(EndHandoverBeforeAnyFile, WithAFilePendingTheMainThreadGoesOnAndIsWaitedFor) {
    Recorded recorded;
    recorded.filePending = true;
    EndHandover handover(recorded.all(), std::chrono::milliseconds(20));
    std::thread handler([&] { EXPECT_TRUE(handover.handle(Event::close)); });
    handler.join();
    EXPECT_EQ(recorded.actions,
              (std::vector<std::string>{"stop", "pending", "resume", "stop", "remove", "end"}));
}

TEST(EndHandoverAtTheExit, ARunThatEndsByItselfAfterAClaimEndsAsTheEventAsked) {
    Recorded recorded;
    recorded.filePending = true;
    EndHandover handover(recorded.all(), longWait);
    // No event: the exit is the run's own.
    handover.endIfClaimed();
    EXPECT_TRUE(recorded.actions.empty());
    ASSERT_EQ(handover.claim(Event::interrupt), EndHandover::Claim::claimed);
    handover.endIfClaimed();
    EXPECT_EQ(recorded.actions, (std::vector<std::string>{"remove", "end"}));

    // From the hold on, the run's own exit stays its own.
    Recorded held;
    EndHandover finishing(held.all(), longWait);
    finishing.hold();
    EXPECT_EQ(finishing.claim(Event::interrupt), EndHandover::Claim::goOn);
    finishing.endIfClaimed();
    EXPECT_TRUE(held.actions.empty());
}

}  // namespace
