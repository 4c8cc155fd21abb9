// zem10k_generate: writes a synthetic game directory for zem10k (see game_files.h), and
// prints one summary line.
#include <iostream>
#include <string>
#include <vector>

#include "base/console.h"
#include "generator/game_files.h"
#include "generator/options.h"
#include "platform/this_process.h"

int main(int argc, char** argv) {
    // The same bytes on every system: no carriage return before each line feed.
    useRawOutput();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        const GeneratorOptions options = parseOptions(arguments);
        if (options.help) {
            std::cout << usageText << "\n" << helpText;
            return 0;
        }
        const GeneratedGame game = writeGameDirectory(options);
        std::cout << "wrote " << options.outDirectory << ": " << game.databaseName << " ("
                  << options.turns << " turns, " << game.databaseBytes << " bytes, current turn "
                  << options.currentTurn << "), " << game.utilityName << " (" << options.minefields
                  << " minefields, " << game.utilityBytes << " bytes), " << game.profileName << ", "
                  << game.raceColorName << "\n";
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "zem10k_generate: " << error.what() << "\n" << usageText;
    } catch (const GeneratorError& error) {
        std::cerr << "zem10k_generate: " << error.what() << "\n";
    }
    return 2;
}
