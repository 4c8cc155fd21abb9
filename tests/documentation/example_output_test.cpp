// What README.md and the manual page show the tool printing is what the built tool prints:
// the example output for the demo, the run `zem10k 3 mygame` in a directory that holds
// `mygame/`, a copy of `demo/`; and the usage text, the output of `zem10k --help`. In
// README.md each is the first indented block whose first line begins "Loading " or
// "ZEM10K -- "; in the manual page the `.nf` block behind the line "$ zem10k 3 mygame", and
// the `.nf` block whose first line begins "ZEM10K \-\- ". Each is compared with the run's
// standard output byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "documentation/source_text.h"
#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// README.md: the first block indented by spaces whose first line begins with `start`, to the
// first line that is not indented as far (an empty line between two that are belongs to the
// block); the indentation taken off, each line ended by "\n".
std::optional<std::string> blockOfReadme(const std::string& readme, const std::string& start) {
    const std::vector<std::string> lines = linesOf(readme);
    const auto indented = [&](std::size_t i, std::size_t indent) {
        return lines[i].size() > indent && lines[i].find_first_not_of(' ') >= indent;
    };
    for (std::size_t first = 0; first < lines.size(); ++first) {
        const std::size_t indent = lines[first].find_first_not_of(' ');
        if (indent == 0 || indent == std::string::npos ||
            lines[first].compare(indent, start.size(), start) != 0) {
            continue;
        }
        std::string block;
        std::string emptyLines;
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (lines[i].empty()) {
                emptyLines += "\n";
                continue;
            }
            if (!indented(i, indent)) {
                break;
            }
            block += emptyLines + lines[i].substr(indent) + "\n";
            emptyLines.clear();
        }
        return block;
    }
    return std::nullopt;
}

std::optional<std::string> exampleOfReadme(const std::string& readme) {
    return blockOfReadme(readme, "Loading ");
}

std::optional<std::string> usageOfReadme(const std::string& readme) {
    return blockOfReadme(readme, "ZEM10K -- ");
}

// The manual page: the lines from the first that `isFirst` takes (or from behind the first
// that `isBefore` takes) to ".fi", with the escapes that such a block uses read as the
// characters they stand for.
std::optional<std::string> blockOfManualPage(const std::string& page,
                                             bool (*isBefore)(const std::string& line),
                                             bool (*isFirst)(const std::string& line)) {
    const std::vector<std::string> lines = linesOf(page);
    std::size_t i = 0;
    while (i < lines.size() && !(isBefore && isBefore(lines[i])) &&
           !(isFirst && isFirst(lines[i]))) {
        ++i;
    }
    if (i == lines.size()) {
        return std::nullopt;
    }
    if (isBefore) {
        ++i;
    }
    std::string block;
    for (; i < lines.size() && lines[i] != ".fi"; ++i) {
        const std::string& line = lines[i];
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (line[k] != '\\') {
                block += line[k];
            } else if (line.compare(k, 2, "\\-") == 0) {
                block += '-';
                k += 1;
            } else if (line.compare(k, 4, "\\(rs") == 0) {
                block += '\\';
                k += 3;
            } else if (line.compare(k, 2, "\\e") == 0) {
                block += '\\';
                k += 1;
            } else {
                ADD_FAILURE() << "an escape that this test does not read, in: " << line;
                return std::nullopt;
            }
        }
        block += "\n";
    }
    if (i == lines.size()) {
        return std::nullopt;
    }
    return block;
}

std::optional<std::string> exampleOfManualPage(const std::string& page) {
    return blockOfManualPage(
        page, [](const std::string& line) { return line == "$ zem10k 3 mygame"; }, nullptr);
}

std::optional<std::string> usageOfManualPage(const std::string& page) {
    return blockOfManualPage(page, nullptr, [](const std::string& line) {
        return line.rfind("ZEM10K \\-\\- ", 0) == 0;
    });
}

// What the built tool prints for `zem10k 3 mygame`, run beside a fresh copy of the demo.
std::string outputOfTheDemo() {
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "mygame";
    fs::create_directory(game);
    for (const char* name : {"zem3.db", "util3.dat", "zem.ini", "zemclr3.ini"}) {
        fs::copy_file(sourceDirectory() / "demo" / name, game / name);
    }
    const ToolResult run = runTool({"3", "mygame"}, scratch.path().string());
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    return run.output;
}

// The usage text that `zem10k --help` prints.
std::string usageText() {
    const ToolResult run = runTool({"--help"});
    EXPECT_EQ(run.exitStatus, 1) << run.output << run.errorOutput;
    return run.output;
}

struct Shown {
    const char* name;
    const char* path;
    std::optional<std::string> (*blockOf)(const std::string&);
    std::string (*printed)();
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.name;
}

class ExampleOutputTest : public testing::TestWithParam<Shown> {};

TEST_P(ExampleOutputTest, IsWhatTheToolPrints) {
    const std::optional<std::string> block =
        GetParam().blockOf(readText(sourceDirectory() / GetParam().path));
    ASSERT_TRUE(block.has_value()) << GetParam().path << " does not show " << GetParam().name;
    EXPECT_EQ(*block, GetParam().printed()) << GetParam().name << " of " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExampleOutputTest,
    testing::Values(Shown{"ReadmeDemo", "README.md", exampleOfReadme, outputOfTheDemo},
                    Shown{"ManualPageDemo", "doc/zem10k.1.in", exampleOfManualPage,
                          outputOfTheDemo},
                    Shown{"ReadmeUsage", "README.md", usageOfReadme, usageText},
                    Shown{"ManualPageUsage", "doc/zem10k.1.in", usageOfManualPage, usageText}),
    [](const testing::TestParamInfo<Shown>& info) { return std::string(info.param.name); });

// The readings of the documents on small pieces of them.
TEST(ExampleOutputTest, ReadsTheBlocksOfBothDocuments) {
    EXPECT_EQ(exampleOfReadme("text\n\n       cp -R demo mygame\n\n       Loading a...\n       "
                              "\tTotal 1\n   Writing b...\n"),
              std::optional<std::string>("Loading a...\n\tTotal 1\n"));
    EXPECT_EQ(exampleOfReadme("Loading at the margin is no block\n"), std::nullopt);
    EXPECT_EQ(usageOfReadme("    ZEM10K -- a\n\n    b\n\n  - c\n"),
              std::optional<std::string>("ZEM10K -- a\n\nb\n"));
    EXPECT_EQ(exampleOfManualPage(".nf\n$ zem10k 3 mygame\nTurn 07\\-23\n\tC:\\(rsx\\e\n.fi\n"),
              std::optional<std::string>("Turn 07-23\n\tC:\\x\\\n"));
    EXPECT_EQ(exampleOfManualPage(".nf\n$ zem10k 3 mygame\nno end\n"), std::nullopt);
    EXPECT_EQ(exampleOfManualPage(".nf\nLoading\n.fi\n"), std::nullopt);
    EXPECT_EQ(usageOfManualPage(".nf\nZEM10K \\-\\- a\n\n\tb\n.fi\n"),
              std::optional<std::string>("ZEM10K -- a\n\n\tb\n"));
}

}  // namespace
