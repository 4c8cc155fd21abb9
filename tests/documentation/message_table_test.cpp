// The table of messages in README.md and in the manual page, kept in step with the code both
// ways: every message that the code can print has a row, and every row's message is still
// printed. The texts are taken from where the code prints them: the calls of `fail` ("ERROR: "
// and the message), the "warning: " lines handed to `print`, the lines written with `fputs`
// (standard error, and the refusal of an input that is also the output) and through
// `report`, and the read-error messages handed to a `FileInputStream`. What a message takes
// from the run (a file name, a number) is a placeholder: `<file>` in README.md, an italic
// word in the manual page. A row may name it more closely than the code does, as
// `<dir>/zem<player>.db` for a name or `30` for the seconds of a wait, but a placeholder of a
// row never stands where the code prints fixed text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documentation/source_text.h"
namespace {

namespace fs = std::filesystem;

// A message as text in which each run-time part is this one byte, which no message holds.
constexpr char hole = '\x01';

std::string shown(const std::string& message) {
    std::string text;
    for (char c : message) {
        text += c == hole ? std::string("<...>") : std::string(1, c);
    }
    return text;
}

// ---- The code: C++ tokens, then the calls that print -------------------------------------

struct Token {
    enum Kind { identifier, literal, punctuation, other } kind;
    std::string text;  // a string literal's bytes, escapes resolved
    int line;
};

std::vector<Token> tokenize(const std::string& source) {
    std::vector<Token> tokens;
    int line = 1;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < source.size() ? source[k] : '\0'; };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && at(i + 1) == '/') {
            while (i < source.size() && source[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < source.size() && !(source[i] == '*' && at(i + 1) == '/')) {
                line += source[i] == '\n' ? 1 : 0;
                ++i;
            }
            i += 2;
        } else if (c == '#') {  // a preprocessor line: its includes name no message
            while (i < source.size() && source[i] != '\n') {
                ++i;
            }
        } else if (c == '"' || c == '\'') {
            const int startLine = line;
            std::string text;
            ++i;
            while (i < source.size() && source[i] != c) {
                if (source[i] == '\\') {
                    const char escaped = at(i + 1);
                    const std::map<char, char> escapes = {{'n', '\n'}, {'t', '\t'},  {'\\', '\\'},
                                                          {'"', '"'},  {'\'', '\''}, {'0', 0}};
                    const auto found = escapes.find(escaped);
                    text += found == escapes.end() ? escaped : found->second;
                    i += 2;
                } else {
                    text += source[i++];
                }
            }
            ++i;
            tokens.push_back({c == '"' ? Token::literal : Token::other, text, startLine});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            std::string word;
            while (std::isalnum(static_cast<unsigned char>(at(i))) || at(i) == '_' ||
                   (at(i) == '\'' && std::isxdigit(static_cast<unsigned char>(at(i + 1))) &&
                    std::isdigit(static_cast<unsigned char>(word[0])))) {
                word += source[i++];
            }
            const bool name = !std::isdigit(static_cast<unsigned char>(word[0]));
            tokens.push_back({name ? Token::identifier : Token::other, word, line});
        } else if (c == ':' && at(i + 1) == ':') {
            tokens.push_back({Token::punctuation, "::", line});
            i += 2;
        } else {
            tokens.push_back({Token::punctuation, std::string(1, c), line});
            ++i;
        }
    }
    return tokens;
}

using Tokens = std::vector<Token>;
using Range = std::pair<std::size_t, std::size_t>;  // [first, last)

bool isPunctuation(const Token& token, const char* text) {
    return token.kind == Token::punctuation && token.text == text;
}

bool opens(const Token& t) {
    return isPunctuation(t, "(") || isPunctuation(t, "[") || isPunctuation(t, "{");
}

bool closes(const Token& t) {
    return isPunctuation(t, ")") || isPunctuation(t, "]") || isPunctuation(t, "}");
}

// The index of the parenthesis that closes the one at `open`.
std::size_t closing(const Tokens& tokens, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        depth += opens(tokens[i]) ? 1 : closes(tokens[i]) ? -1 : 0;
        if (depth == 0) {
            return i;
        }
    }
    return tokens.size();
}

// The pieces of a range between the given punctuation at the top level.
std::vector<Range> split(const Tokens& tokens, Range range, const char* separator) {
    std::vector<Range> pieces;
    int depth = 0;
    std::size_t start = range.first;
    for (std::size_t i = range.first; i < range.second; ++i) {
        depth += opens(tokens[i]) ? 1 : closes(tokens[i]) ? -1 : 0;
        if (depth == 0 && isPunctuation(tokens[i], separator)) {
            pieces.push_back({start, i});
            start = i + 1;
        }
    }
    pieces.push_back({start, range.second});
    return pieces;
}

bool holdsLiteral(const Tokens& tokens, Range range) {
    return std::any_of(tokens.begin() + range.first, tokens.begin() + range.second,
                       [](const Token& t) { return t.kind == Token::literal; });
}

// Every text that an expression of string literals, `+`, `? :` and other values can give; the
// other values are run-time parts.
std::set<std::string> textsOf(const Tokens& tokens, Range range) {
    // A conditional: the texts of both branches (the condition itself prints nothing).
    int depth = 0;
    for (std::size_t i = range.first; i < range.second; ++i) {
        depth += opens(tokens[i]) ? 1 : closes(tokens[i]) ? -1 : 0;
        if (depth == 0 && isPunctuation(tokens[i], "?")) {
            int nested = 0;
            for (std::size_t k = i + 1; k < range.second; ++k) {
                depth += opens(tokens[k]) ? 1 : closes(tokens[k]) ? -1 : 0;
                if (depth != 0) {
                    continue;
                }
                if (isPunctuation(tokens[k], "?")) {
                    ++nested;
                } else if (isPunctuation(tokens[k], ":") && nested-- == 0) {
                    std::set<std::string> texts = textsOf(tokens, {i + 1, k});
                    const std::set<std::string> otherwise = textsOf(tokens, {k + 1, range.second});
                    texts.insert(otherwise.begin(), otherwise.end());
                    return texts;
                }
            }
            ADD_FAILURE() << "line " << tokens[i].line << ": a ? without its :";
            return {};
        }
    }
    std::set<std::string> texts = {""};
    for (const Range& operand : split(tokens, range, "+")) {
        std::set<std::string> parts;
        const bool literals =
            operand.first < operand.second &&
            std::all_of(tokens.begin() + operand.first, tokens.begin() + operand.second,
                        [](const Token& t) { return t.kind == Token::literal; });
        if (literals) {
            std::string text;
            for (std::size_t i = operand.first; i < operand.second; ++i) {
                text += tokens[i].text;
            }
            parts = {text};
        } else if (operand.first < operand.second && isPunctuation(tokens[operand.first], "(") &&
                   closing(tokens, operand.first) == operand.second - 1) {
            parts = textsOf(tokens, {operand.first + 1, operand.second - 1});
        } else {
            parts = {std::string(1, hole)};
        }
        std::set<std::string> joined;
        for (const std::string& before : texts) {
            for (const std::string& part : parts) {
                std::string text = before + part;
                // Two run-time parts side by side read as one.
                text.erase(std::unique(text.begin(), text.end(),
                                       [](char a, char b) { return a == hole && b == hole; }),
                           text.end());
                joined.insert(text);
            }
        }
        texts = joined;
    }
    return texts;
}

// The messages of one source file, and the places where a message is printed whose text this
// reading cannot see (which fails the test unless the text is handed in elsewhere).
struct SourceMessages {
    std::set<std::string> messages;
    std::vector<std::string> unreadable;
};

// Calls that pass on a text that their own callers give: `fail` with the read-error message of
// a FileInputStream, and `report`'s two parts. Their texts are taken where the callers write
// them.
bool passesOn(const std::string& file, const std::string& argument) {
    static const std::set<std::pair<std::string, std::string>> passing = {
        {"files/input_stream.cpp", "errorMessage"},
        {"driver/process.cpp", "text"},
        {"driver/process.cpp", "detail"},
    };
    return passing.count({file, argument}) != 0;
}

// The text of `name` where the file defines it as `std::string name = ...;`.
std::optional<std::set<std::string>> definedText(const Tokens& tokens, const std::string& name) {
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind == Token::identifier && tokens[i].text == "string" &&
            tokens[i + 1].kind == Token::identifier && tokens[i + 1].text == name &&
            isPunctuation(tokens[i + 2], "=")) {
            std::size_t end = i + 3;
            while (end < tokens.size() && !isPunctuation(tokens[end], ";")) {
                ++end;
            }
            return textsOf(tokens, {i + 3, end});
        }
    }
    return std::nullopt;
}

void strip(std::string& text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
}

SourceMessages messagesOfSource(const std::string& file, const std::string& source) {
    const Tokens tokens = tokenize(source);
    SourceMessages found;
    const auto add = [&](const std::string& prefix, Range argument, const Token& at) {
        if (holdsLiteral(tokens, argument)) {
            for (std::string text : textsOf(tokens, argument)) {
                strip(text);
                if (!text.empty()) {
                    found.messages.insert(prefix + text);
                }
            }
            return;
        }
        // A value named by the call: `message` or `message.c_str()`.
        const bool named =
            argument.second > argument.first && tokens[argument.first].kind == Token::identifier &&
            (argument.second - argument.first == 1 ||
             (argument.second - argument.first == 5 && tokens[argument.first + 2].text == "c_str"));
        const std::string name = named ? tokens[argument.first].text : "";
        if (named && passesOn(file, name)) {
            return;
        }
        if (const auto texts = named ? definedText(tokens, name) : std::nullopt) {
            for (std::string text : *texts) {
                strip(text);
                found.messages.insert(prefix + text);
            }
            return;
        }
        found.unreadable.push_back(file + ":" + std::to_string(at.line));
    };
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind != Token::identifier) {
            continue;
        }
        // A declaration or definition has a type or a class before its name; a call does not.
        const bool afterName =
            i > 0 && ((tokens[i - 1].kind == Token::identifier && tokens[i - 1].text != "return" &&
                       tokens[i - 1].text != "else") ||
                      (isPunctuation(tokens[i - 1], "::") && i > 1 && tokens[i - 2].text != "std"));
        const bool call = isPunctuation(tokens[i + 1], "(") && !afterName;
        if (token.text == "FileInputStream" && tokens[i + 1].kind == Token::identifier &&
            i + 2 < tokens.size() && isPunctuation(tokens[i + 2], "(")) {
            // A stream made with the message of a read error, its last argument.
            const std::size_t open = i + 2;
            const std::vector<Range> arguments =
                split(tokens, {open + 1, closing(tokens, open)}, ",");
            add("ERROR: ", arguments.back(), token);
            continue;
        }
        if (!call) {
            continue;
        }
        const std::size_t open = i + 1;
        const std::vector<Range> arguments = split(tokens, {open + 1, closing(tokens, open)}, ",");
        if (token.text == "fail") {
            add("ERROR: ", arguments.front(), token);
        } else if (token.text == "print") {
            // Progress lines are no messages of the table; a warning begins so.
            const Range& argument = arguments.front();
            if (argument.first < argument.second && tokens[argument.first].kind == Token::literal &&
                tokens[argument.first].text.rfind("warning: ", 0) == 0) {
                add("", argument, token);
            }
        } else if (token.text == "fputs") {
            add("", arguments.front(), token);
        } else if (token.text == "report" && arguments.size() == 2) {
            for (const std::string& first : textsOf(tokens, arguments[0])) {
                for (std::string second : textsOf(tokens, arguments[1])) {
                    std::string text = first + second;
                    strip(text);
                    found.messages.insert(text);
                }
            }
        }
    }
    return found;
}

// Every message of the program: the sources of every system, since each prints its own.
SourceMessages messagesOfCode() {
    SourceMessages all;
    const fs::path source = sourceDirectory() / "src";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        const std::string name = entry.path().lexically_relative(source).generic_string();
        const SourceMessages found = messagesOfSource(name, readText(entry.path()));
        all.messages.insert(found.messages.begin(), found.messages.end());
        all.unreadable.insert(all.unreadable.end(), found.unreadable.begin(),
                              found.unreadable.end());
    }
    return all;
}

// ---- The documents ----------------------------------------------------------------------

// README.md: the first cell of each row of the table under "## Messages", each text in
// backticks a message, each `<...>` in it a placeholder.
std::vector<std::string> messagesOfReadme(const std::string& readme) {
    std::vector<std::string> messages;
    std::istringstream lines(readme);
    std::string line;
    bool inSection = false;
    int tableLine = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Messages";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) {
            continue;
        }
        if (++tableLine <= 2) {
            continue;  // the heading and the line beneath it
        }
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (std::size_t begin = cell.find('`'); begin != std::string::npos;
             begin = cell.find('`', begin)) {
            const std::size_t end = cell.find('`', begin + 1);
            std::string message;
            bool inPlaceholder = false;
            for (char c : cell.substr(begin + 1, end - begin - 1)) {
                if (c == '<') {
                    inPlaceholder = true;
                    message += hole;
                } else if (c == '>') {
                    inPlaceholder = false;
                } else if (!inPlaceholder) {
                    message += c;
                }
            }
            messages.push_back(message);
            begin = end + 1;
        }
    }
    return messages;
}

// The manual page: in its section MESSAGES, the `.B` line after each `.TP`, its italic words
// placeholders.
std::vector<std::string> messagesOfManualPage(const std::string& page) {
    std::vector<std::string> messages;
    std::istringstream lines(page);
    std::string line;
    bool inSection = false;
    bool afterTagLine = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            inSection = line == ".SH MESSAGES";
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (line == ".TP") {
            afterTagLine = true;
            continue;
        }
        if (!afterTagLine) {
            continue;
        }
        afterTagLine = false;
        EXPECT_EQ(line.rfind(".B ", 0), 0u) << "a message of the manual page as .B: " << line;
        std::string text = line.substr(line.find(' ') + 1);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        std::string message;
        bool italic = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\') {
                if (!italic) {
                    message += text[i];
                }
                continue;
            }
            const std::string rest = text.substr(i + 1);
            const std::map<std::string, std::string> escapes = {
                {"-", "-"}, {"(aq", "'"}, {"(rs", "\\"}, {"e", "\\"}, {"&", ""}, {"(dq", "\""}};
            if (rest.rfind("fI", 0) == 0) {
                italic = true;
                message += hole;
                i += 2;
                continue;
            }
            if (rest.rfind("fP", 0) == 0 || rest.rfind("fB", 0) == 0 || rest.rfind("fR", 0) == 0) {
                italic = false;
                i += 2;
                continue;
            }
            bool known = false;
            for (const auto& [escape, meaning] : escapes) {
                if (rest.rfind(escape, 0) == 0) {
                    if (!italic) {
                        message += meaning;
                    }
                    i += escape.size();
                    known = true;
                    break;
                }
            }
            EXPECT_TRUE(known) << "an escape this test does not read, in: " << line;
        }
        messages.push_back(message);
    }
    return messages;
}

// ---- Matching ---------------------------------------------------------------------------

// Whether a row's message is one that the code's message can print: the code's run-time parts
// stand for one or more characters of the row (its placeholders among them); the row's
// placeholders stand only where the code has a run-time part.
bool rowFits(const std::string& row, const std::string& code) {
    std::vector<std::vector<char>> known(row.size() + 1, std::vector<char>(code.size() + 1, 2));
    const auto fits = [&](auto&& self, std::size_t r, std::size_t c) -> bool {
        if (c == code.size()) {
            return r == row.size();
        }
        char& memo = known[r][c];
        if (memo != 2) {
            return memo == 1;
        }
        bool result = false;
        if (code[c] == hole) {
            // The run-time part takes the next character of the row and perhaps more.
            result = r < row.size() && (self(self, r + 1, c + 1) || self(self, r + 1, c));
        } else {
            result = r < row.size() && row[r] == code[c] && self(self, r + 1, c + 1);
        }
        memo = result ? 1 : 0;
        return result;
    };
    return fits(fits, 0, 0);
}

struct Document {
    const char* name;
    const char* path;
    std::vector<std::string> (*messagesOf)(const std::string&);
};

void PrintTo(const Document& document, std::ostream* out) {
    *out << document.name;
}

class MessageTableTest : public testing::TestWithParam<Document> {
  protected:
    std::vector<std::string> rows() const {
        return GetParam().messagesOf(readText(sourceDirectory() / GetParam().path));
    }
};

TEST_P(MessageTableTest, EveryMessageOfTheCodeHasARow) {
    const SourceMessages code = messagesOfCode();
    EXPECT_TRUE(code.unreadable.empty())
        << "messages printed from a value that this test cannot follow, at: "
        << testing::PrintToString(code.unreadable);
    // The reading of the code finds the messages at all: a few that every run can print.
    for (const char* message :
         {"ERROR: missing directory name", "ERROR: can't open \x01",
          "warning: ZEM.INI not found, assuming defaults", "zem10k: out of memory"}) {
        EXPECT_EQ(code.messages.count(message), 1u) << shown(message);
    }
    const std::vector<std::string> table = rows();
    for (const std::string& message : code.messages) {
        const bool hasRow = std::any_of(table.begin(), table.end(), [&](const std::string& row) {
            return rowFits(row, message);
        });
        EXPECT_TRUE(hasRow) << GetParam().path << " has no row for the message \"" << shown(message)
                            << "\"";
    }
}

TEST_P(MessageTableTest, EveryRowsMessageIsStillPrinted) {
    const SourceMessages code = messagesOfCode();
    const std::vector<std::string> table = rows();
    for (const std::string& row : table) {
        const bool printed =
            std::any_of(code.messages.begin(), code.messages.end(),
                        [&](const std::string& message) { return rowFits(row, message); });
        EXPECT_TRUE(printed) << GetParam().path << " has a row for \"" << shown(row)
                             << "\", which the program no longer prints";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, MessageTableTest,
    testing::Values(Document{"Readme", "README.md", messagesOfReadme},
                    Document{"ManualPage", "doc/zem10k.1.in", messagesOfManualPage}),
    [](const testing::TestParamInfo<Document>& info) { return std::string(info.param.name); });

TEST(MessageTableTest, TheManualPageListsTheMessagesOfReadme) {
    const std::vector<std::string> readme =
        messagesOfReadme(readText(sourceDirectory() / "README.md"));
    const std::vector<std::string> manual =
        messagesOfManualPage(readText(sourceDirectory() / "doc/zem10k.1.in"));
    EXPECT_EQ(std::multiset<std::string>(readme.begin(), readme.end()),
              std::multiset<std::string>(manual.begin(), manual.end()));
}

// The reading of the code on small pieces of it.
struct SourceCase {
    const char* name;
    const char* source;
    std::set<std::string> messages;
    std::size_t unreadable;
};

void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageSourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(MessageSourceTest, FindsTheMessagesOfTheCalls) {
    const SourceMessages found = messagesOfSource("piece.cpp", GetParam().source);
    EXPECT_EQ(found.messages, GetParam().messages);
    EXPECT_EQ(found.unreadable.size(), GetParam().unreadable);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, MessageSourceTest,
    testing::Values(
        SourceCase{"Literal",
                   "void f() { fail(\"invalid command line\"); }",
                   {"ERROR: invalid command line"},
                   0},
        SourceCase{"RunTimeParts",
                   "fail(name + \" is in use\" + std::to_string(n) + x);",
                   {"ERROR: \x01 is in use\x01"},
                   0},
        SourceCase{"BothBranches",
                   "fail(a.empty() ? \"write error\" : \"write error; \" + a);",
                   {"ERROR: write error", "ERROR: write error; \x01"},
                   0},
        SourceCase{"LineEndsDropped", "fail(\"read error\\n\");", {"ERROR: read error"}, 0},
        SourceCase{"WarningsOnly",
                   "print(\"Loading \" + n); print(\"warning: w \" + n + \"\\n\");",
                   {"warning: w \x01"},
                   0},
        SourceCase{"CommentsAndDeclarations",
                   "// fail(\"not this\")\n[[noreturn]] void fail(const std::string& message);\n"
                   "/* fail(\"nor this\") */",
                   {},
                   0},
        SourceCase{
            "StandardError",
            "std::fputs(\"zem10k: a \" \"b\\n\", stderr); report(\"zem10k: c: \", e.what());",
            {"zem10k: a b", "zem10k: c: \x01"},
            0},
        SourceCase{"NamedText",
                   "const std::string message = \"zem10k: \" + n + \" d\\n\";\n"
                   "std::fputs(message.c_str(), stderr);",
                   {"zem10k: \x01 d"},
                   0},
        SourceCase{"ReadErrorOfAStream",
                   "FileInputStream in(*file, \"can't read \" + name);",
                   {"ERROR: can't read \x01"},
                   0},
        SourceCase{"ValueThatCannotBeFollowed", "fail(message);", {}, 1}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// Rows against messages: run-time parts of the code, placeholders of the rows.
TEST(MessageTableTest, RowsFitTheirMessagesOnly) {
    EXPECT_TRUE(rowFits("ERROR: can't open \x01/zem\x01.db", "ERROR: can't open \x01"));
    EXPECT_TRUE(rowFits("warning: waiting up to 30 s", "warning: waiting up to \x01 s"));
    EXPECT_TRUE(rowFits("zem10k: internal error: x", "zem10k: internal error: \x01"));
    EXPECT_FALSE(rowFits("ERROR: \x01", "ERROR: can't open \x01"));
    EXPECT_FALSE(rowFits("ERROR: can't open", "ERROR: can't open \x01"));
    EXPECT_FALSE(rowFits("ERROR: can't open \x01", "ERROR: can't create \x01"));
    EXPECT_FALSE(rowFits("zem10k: internal error: \x01", "zem10k: internal error: a b"));
}

}  // namespace
