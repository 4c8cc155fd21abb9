// The example output that README.md and the manual page show for the demo is what the built
// tool prints on a copy of the demo: the run `zem10k 3 mygame` in a directory that holds
// `mygame/`, a copy of `demo/`. README.md's example is the first indented block whose first
// line begins "Loading "; the manual page's is the `.nf` block behind the line
// "$ zem10k 3 mygame". Each is compared with the run's standard output byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "can't read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// README.md: the first block indented by spaces whose first line begins "Loading ", to the
// first line that is not indented as far; the indentation taken off, each line ended by "\n".
std::optional<std::string> exampleOfReadme(const std::string& readme) {
    const std::vector<std::string> lines = linesOf(readme);
    for (std::size_t first = 0; first < lines.size(); ++first) {
        const std::size_t indent = lines[first].find_first_not_of(' ');
        if (indent == 0 || indent == std::string::npos ||
            lines[first].compare(indent, 8, "Loading ") != 0) {
            continue;
        }
        std::string block;
        for (std::size_t i = first; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.size() <= indent || line.find_first_not_of(' ') < indent) {
                break;
            }
            block += line.substr(indent) + "\n";
        }
        return block;
    }
    return std::nullopt;
}

// The manual page: the lines between ".nf" and ".fi" behind the line "$ zem10k 3 mygame", with
// the escapes that such a block uses read as the characters they stand for.
std::optional<std::string> exampleOfManualPage(const std::string& page) {
    const std::vector<std::string> lines = linesOf(page);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != "$ zem10k 3 mygame") {
        ++i;
    }
    if (i == lines.size()) {
        return std::nullopt;
    }
    std::string block;
    for (++i; i < lines.size() && lines[i] != ".fi"; ++i) {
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

struct Document {
    const char* name;
    const char* path;
    std::optional<std::string> (*exampleOf)(const std::string&);
};

void PrintTo(const Document& document, std::ostream* out) {
    *out << document.name;
}

const fs::path sourceDirectory = fs::path(ZEM10K_SOURCE_DIR);

// What the built tool prints for `zem10k 3 mygame`, run beside a fresh copy of the demo.
std::string outputOfTheDemo() {
    ScratchDirectory scratch;
    const fs::path game = scratch.path() / "mygame";
    fs::create_directory(game);
    for (const char* name : {"zem3.db", "util3.dat", "zem.ini", "zemclr3.ini"}) {
        fs::copy_file(sourceDirectory / "demo" / name, game / name);
    }
    const ToolResult run = runTool({"3", "mygame"}, scratch.path().string());
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    return run.output;
}

class ExampleOutputTest : public testing::TestWithParam<Document> {};

TEST_P(ExampleOutputTest, IsTheOutputOfTheDemo) {
    const std::optional<std::string> example =
        GetParam().exampleOf(readText(sourceDirectory / GetParam().path));
    ASSERT_TRUE(example.has_value()) << GetParam().path << " shows no example output";
    EXPECT_EQ(*example, outputOfTheDemo()) << "the example output of " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExampleOutputTest,
    testing::Values(Document{"Readme", "README.md", exampleOfReadme},
                    Document{"ManualPage", "doc/zem10k.1.in", exampleOfManualPage}),
    [](const testing::TestParamInfo<Document>& info) { return std::string(info.param.name); });

// The readings of the documents on small pieces of them.
TEST(ExampleOutputTest, ReadsTheBlocksOfBothDocuments) {
    EXPECT_EQ(exampleOfReadme("text\n\n       cp -R demo mygame\n\n       Loading a...\n       "
                              "\tTotal 1\n   Writing b...\n"),
              std::optional<std::string>("Loading a...\n\tTotal 1\n"));
    EXPECT_EQ(exampleOfReadme("Loading at the margin is no block\n"), std::nullopt);
    EXPECT_EQ(exampleOfManualPage(".nf\n$ zem10k 3 mygame\nTurn 07\\-23\n\tC:\\(rsx\\e\n.fi\n"),
              std::optional<std::string>("Turn 07-23\n\tC:\\x\\\n"));
    EXPECT_EQ(exampleOfManualPage(".nf\n$ zem10k 3 mygame\nno end\n"), std::nullopt);
    EXPECT_EQ(exampleOfManualPage(".nf\nLoading\n.fi\n"), std::nullopt);
}

}  // namespace
