// Starting the programs of the build where the build's target is another processor than the
// machine's (a cross build whose tests run under qemu-user): such a program cannot be started
// directly ("Exec format error"), so the test support starts it through the emulator that the
// build names (CMAKE_CROSSCOMPILING_EMULATOR, fixed at build time; the tool itself knows
// nothing of it). Programs of the machine (a shell, strace) start as they are.
#pragma once

#include <string>
#include <vector>

// Whether the tests run under an emulator, and which: empty on a build for the machine itself.
bool underEmulator();
std::string emulatorName();

// The command that starts `command` (the program's path first, then its arguments): itself,
// or with the emulator and its options before it when the program is one built for the
// target, an ELF file of this test program's own machine.
std::vector<std::string> targetCommand(const std::vector<std::string>& command);

// The reason of a skip: the emulator cannot give what the test needs (`what`).
std::string underEmulatorReason(const std::string& what);

// targetCommand's command as execv takes it, made before a fork, so that the child only calls
// execv(command.program(), command.argv()).
class TargetArguments {
  public:
    explicit TargetArguments(const std::vector<std::string>& command);
    TargetArguments(const TargetArguments&) = delete;
    TargetArguments& operator=(const TargetArguments&) = delete;

    const char* program() const { return strings.front().c_str(); }
    char* const* argv() const { return pointers.data(); }

  private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// What qemu-user (7.2) cannot do, for the skips of the tests that need it under the emulator.
constexpr const char* emulatorLeavesAddressSpaceUnbounded =
    "accepts an address-space limit (RLIMIT_AS) without enforcing it";
constexpr const char* emulatorCannotRaiseLastSignals = "cannot raise the signals 63 and 64";
constexpr const char* emulatorHidesCallsFromStrace =
    "strace traces: strace sees the emulator's calls, not the tool's";
