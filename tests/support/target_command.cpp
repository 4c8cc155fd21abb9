#include "support/target_command.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "support/emulator_command.h"

namespace {

// The part of an ELF header that names the machine: the magic number, the class (32 or 64
// bits), the byte order and the machine number, whose two bytes are in that byte order.
std::string machineOf(const std::string& path) {
    static constexpr std::array<char, 4> elfMagic = {'\x7f', 'E', 'L', 'F'};
    std::ifstream in(path, std::ios::binary);
    std::array<char, 20> header{};
    if (!in.read(header.data(), header.size()) ||
        !std::equal(elfMagic.begin(), elfMagic.end(), header.begin())) {
        return "";
    }
    return std::string(header.data() + 4, 2) + std::string(header.data() + 18, 2);
}

// Under qemu-user /proc/self/exe is the test program itself, not the emulator.
const std::string& ownMachine() {
    static const std::string machine = machineOf("/proc/self/exe");
    return machine;
}

}  // namespace

bool underEmulator() {
    return !emulatorCommand().empty();
}

std::string emulatorName() {
    return underEmulator() ? emulatorCommand().front() : "";
}

std::vector<std::string> targetCommand(const std::vector<std::string>& command) {
    if (!underEmulator() || command.empty() || ownMachine().empty() ||
        machineOf(command.front()) != ownMachine()) {
        return command;
    }
    std::vector<std::string> emulated = emulatorCommand();
    emulated.insert(emulated.end(), command.begin(), command.end());
    return emulated;
}

std::string underEmulatorReason(const std::string& what) {
    return "the tests run under " + emulatorName() + ", which " + what;
}

TargetArguments::TargetArguments(const std::vector<std::string>& command)
    : strings(targetCommand(command)) {
    for (std::string& argument : strings) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
}
