// zem10k_pending_save: a save that a test ends from outside, on Windows. Through the system's
// SaveFileSystem, as a run's save does, it registers a temporary file with the clean-up, creates
// and writes it, and then crashes ("abort": std::abort), hangs in the write ("hang": its main
// thread never comes back, as a write on a drive that no longer answers) or exits ("exit":
// std::exit with status 5, as a failure that ends the process from inside the save).
//
//     zem10k_pending_save abort|hang|exit <directory with its slash> <entry>
//
// Status 2 for a wrong command line, 4 when the file cannot be made (3 is the crash's).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/held_directory.h"
#include "platform/save_file_system.h"

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "abort" && mode != "hang" && mode != "exit") {
        std::fputs("usage: zem10k_pending_save abort|hang|exit <directory/> <entry>\n", stderr);
        return 2;
    }
    SaveFileSystem& saving = systemSaveFileSystem();
    const HeldDirectory directory(-1, argv[2]);
    const std::string entry = argv[3];
    saving.setPendingFile(directory, entry);
    const SaveFileSystem::Opening opening = saving.createExclusive(directory, entry, 0600);
    if (!opening.opened()) {
        return 4;
    }
    const std::string content(4096, 'x');
    const SaveFileSystem::Piece piece{content.data(), content.size()};
    saving.writeSomeGathered(opening.handle, &piece, 1);
    if (mode == "abort") {
        std::abort();
    }
    if (mode == "exit") {
        std::exit(5);
    }
    Sleep(INFINITE);
    return 0;
}
