#include "platform/end_handover.h"

#include <thread>

void EndHandover::hold() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (state == State::open) {
            state = State::held;
            return;
        }
    }
    endIfClaimed();
}

void EndHandover::endIfClaimed() {
    std::unique_lock<std::mutex> lock(mutex);
    if (state == State::open || state == State::held) {
        return;
    }
    if (state == State::claimed) {
        state = State::endedByMain;
        changed.notify_all();
        lock.unlock();
        actions.removePendingFile();
        actions.endProcess();
        return;  // only where endProcess returns, as in a test
    }
    if (state == State::endedByHandler) {
        // The handler has given up waiting and is ending the process itself.
        changed.wait(lock, [] { return false; });
    }
}

bool EndHandover::handle(Event event) {
    return await(claim(event));
}

EndHandover::Claim EndHandover::claim(Event event) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state == State::open) {
        state = State::claimed;
        return Claim::claimed;
    }
    return state == State::held && event == Event::interrupt ? Claim::goOn : Claim::waitForEnd;
}

bool EndHandover::await(Claim claim) {
    if (claim == Claim::goOn) {
        return true;
    }
    if (claim == Claim::waitForEnd) {
        // The run, or the first event's handler, ends the process meanwhile.
        std::this_thread::sleep_for(longestWait);
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, longestWait, [this] { return state != State::claimed; })) {
        return true;  // the main thread has ended the process (in a test, it goes on)
    }
    state = State::endedByHandler;
    lock.unlock();
    actions.stopMainThread();
    actions.removePendingFile();
    actions.endProcess();
    return true;
}
