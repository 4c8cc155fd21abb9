// The hand-over between the save on the main thread and an end of the process that is asked
// for on another thread: Windows runs a console control handler (Ctrl-C, Ctrl-Break, a closed
// console window, a logoff or shutdown) on a thread of its own, while the main thread goes on.
// It does what holding the ending signals does on POSIX systems, where the handler interrupts
// the main thread itself (platform/pending_file.h):
//
// - Before the hold (SaveFileSystem::holdEndingSignals, just before the rename), an end claims
//   the run: the main thread can no longer pass the hold, nor end the process otherwise. When the
//   main thread reaches it within `longestWait`, the main thread removes the pending file and ends
//   the process as the event would have; when it does not (a write that does not come back, an
//   output pipe that nobody reads), the handler stops the main thread where it is, removes the file
//   itself and ends the process. Either way the rename never comes and the database stays as it
//   was.
// - From the hold on, the run finishes the save and ends by itself: an interrupt (Ctrl-C,
//   Ctrl-Break) is handled at once and changes nothing; a close (after which the system ends
//   the process as soon as the handler returns) keeps the handler waiting, up to `longestWait`,
//   so that the run ends first with its own status.
//
// The actions are the system's (pending_file_windows.cpp) or a test's. They run either on the
// main thread or on the handler's with the main thread stopped, never on both at once; the
// handler's never take a lock that the main thread could hold.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class EndHandover {
  public:
    enum class Event {
        interrupt,  // Ctrl-C, Ctrl-Break: the process goes on when the handler returns true
        close,      // a closed window, a logoff, a shutdown: the process ends when it returns
    };
    struct Actions {
        std::function<void()> removePendingFile;
        std::function<void()> endProcess;  // as the event would have ended it
        std::function<void()> stopMainThread;
    };

    EndHandover(Actions actions, std::chrono::milliseconds longestWait)
        : actions(std::move(actions)), longestWait(longestWait) {}
    EndHandover(const EndHandover&) = delete;
    EndHandover& operator=(const EndHandover&) = delete;

    // On the main thread, just before the rename: from here on the run finishes the save. When
    // an end has claimed the run before, the pending file is removed and the process ended
    // instead; when the handler has stopped waiting for the main thread, this never returns.
    void hold();
    // On the main thread, where the run may end at once (a pause while it waits for another run)
    // and at the process exit: when an end has claimed the run, the pending file is removed and
    // the process ended as the event would have ended it, whatever status the run would end
    // with by itself (a failure, say). Otherwise nothing.
    void endIfClaimed();
    // On the handler's thread: what the event does, as above; whether it was handled. The
    // same as `await(claim(event))`.
    bool handle(Event event);

    // What an event found when it came.
    enum class Claim {
        goOn,        // an interrupt from the hold on: handled, nothing changes
        waitForEnd,  // a close from the hold on, or a later event while an end is under way
        claimed,     // before the hold: the run can no longer pass it
    };
    // The first half of `handle`, the decision, which takes no time.
    Claim claim(Event event);
    // The second half: the waiting and, where the main thread does not come, the end.
    bool await(Claim claim);

  private:
    enum class State { open, held, claimed, endedByMain, endedByHandler };

    Actions actions;
    std::chrono::milliseconds longestWait;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::open;
};
