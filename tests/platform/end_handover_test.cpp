// The hand-over's end where the main thread may end at once (a pause while the run waits for
// another, the process exit): a run that an end claimed ends as the event asked, whatever it
// would have ended with by itself; one that no end claimed, or that passed the hold, goes on.
// The main thread is played by the test.
#include "platform/end_handover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Event = EndHandover::Event;

// Long enough that a test which waited for it would be seen; the tests never wait for it.
constexpr std::chrono::seconds longWait(20);

// The actions in the order they came.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> actions;

    std::function<void()> record(const char* action) {
        return [this, action] {
            const std::lock_guard<std::mutex> lock(mutex);
            actions.push_back(action);
        };
    }
    EndHandover::Actions all() { return {record("remove"), record("end"), record("stop")}; }
};

TEST(EndHandoverWhereTheRunMayEnd, ARunThatAnEndClaimedEndsAsTheEventAsked) {
    Recorded recorded;
    EndHandover handover(recorded.all(), longWait);
    // No event: the run goes on.
    handover.endIfClaimed();
    EXPECT_TRUE(recorded.actions.empty());
    ASSERT_EQ(handover.claim(Event::interrupt), EndHandover::Claim::claimed);
    handover.endIfClaimed();
    EXPECT_EQ(recorded.actions, (std::vector<std::string>{"remove", "end"}));

    // From the hold on, the run goes on to its own end.
    Recorded held;
    EndHandover finishing(held.all(), longWait);
    finishing.hold();
    EXPECT_EQ(finishing.claim(Event::interrupt), EndHandover::Claim::goOn);
    finishing.endIfClaimed();
    EXPECT_TRUE(held.actions.empty());
}

}  // namespace
