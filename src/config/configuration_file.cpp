/*
 * Turns a named file into cleaned lines for a caller's rule; trimming and upper-casing come first,
 * so a rule can expect its upper-case keyword at position 0.
 */
#include "config/configuration_file.h"

#include "config/line_text.h"
#include "config/text_lines.h"
#include "driver/console.h"

bool loadConfigurationFile(const std::string& name, LineRule storeLine) {
    std::optional<std::vector<std::string>> lines = readDosTextLines(name);
    if (!lines) {
        return false;
    }
    print("Loading " + name + "...\n");
    for (std::string& line : *lines) {
        trimLine(line);
        upcaseLine(line);
        storeLine(line);
    }
    return true;
}
