// The language's manual page, numora(7), against the language's own tables: the page
// documents exactly the operators, functions (with their argument counts) and constants
// that the engine knows, and every example it shows gives the value it says.
//
// What the page documents is read from its roff source, by the page's own convention:
// the tag of every .TP paragraph in OPERATORS, PREFIX OPERATORS, SUFFIXES, BRACKETS and
// CONSTANTS holds the documented texts in bold (operands are in italics); the tags in
// FUNCTIONS are calls such as "log(b, x)" or "rnd()"; every line of an .EX block is an
// expression, two or more spaces, and the value shown for it.
#include "expression/expression_real.h"
#include "expression/language.h"
#include "support/buildpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace numora {
namespace {

struct Segment {
    std::string text;
    bool bold = false;
};

// The text of roff escapes that the page uses.
std::string unescape(const std::string& in)
{
    static const std::map<std::string, std::string> named{
        {"aq", "'"}, {"mu", "x"}, {"ti", "~"}, {"dq", "\""}};
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == '-' || c == '\\')
            out += c;
        else if (c == 'e')
            out += '\\';
        else if (c == ' ' || c == '~')
            out += ' ';
        else if (c == '&' || c == ':')
            ;
        else if (c == '(' && i + 2 < in.size()) {
            const std::string name = in.substr(i + 1, 2);
            out += named.count(name) ? named.at(name) : "?";
            i += 2;
        } else
            ADD_FAILURE() << "escape \\" << c << " in " << in;
    }
    return out;
}

// The arguments of a macro line, quotes taken off.
std::vector<std::string> arguments(const std::string& rest)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        if (i == rest.size())
            break;
        std::string arg;
        if (rest[i] == '"') {
            for (++i; i < rest.size() && rest[i] != '"'; ++i)
                arg += rest[i];
            ++i;
        } else {
            for (; i < rest.size() && rest[i] != ' '; ++i)
                arg += rest[i];
        }
        args.push_back(unescape(arg));
    }
    return args;
}

// One line of the page as text in its fonts: a font macro's arguments, or plain text.
std::vector<Segment> segments(const std::string& line)
{
    static const std::map<std::string, std::string> fonts{
        {"B", "B"}, {"I", "I"}, {"BI", "BI"}, {"IB", "IB"}, {"BR", "BR"},
        {"RB", "RB"}, {"IR", "IR"}, {"RI", "RI"}};
    if (line.empty() || line[0] != '.')
        return {{unescape(line), false}};
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(1, space == std::string::npos ? space : space - 1);
    const auto font = fonts.find(macro);
    if (font == fonts.end() || space == std::string::npos)
        return {};
    const std::vector<std::string> args = arguments(line.substr(space + 1));
    std::vector<Segment> out;
    const std::string& cycle = font->second;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // .B and .I join their words with spaces; the others alternate fonts, joined.
        const std::string text = cycle.size() == 1 && i > 0 ? " " + args[i] : args[i];
        out.push_back({text, cycle[cycle.size() == 1 ? 0 : i % 2] == 'B'});
    }
    return out;
}

struct Page {
    std::map<std::string, std::vector<std::vector<Segment>>> tags; // by section
    std::vector<std::vector<std::string>> examples;                 // .EX blocks
};

Page readPage(const std::string& file)
{
    std::ifstream in(file);
    EXPECT_TRUE(in) << "cannot read " << file;
    Page page;
    std::string section;
    std::string line;
    bool tagNext = false;
    std::vector<std::string>* example = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind(".\\\"", 0) == 0)
            continue;
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            if (section.size() >= 2 && section.front() == '"')
                section = section.substr(1, section.size() - 2);
        } else if (line.rfind(".EX", 0) == 0) {
            example = &page.examples.emplace_back();
        } else if (line.rfind(".EE", 0) == 0) {
            example = nullptr;
        } else if (example) {
            example->push_back(unescape(line));
        } else if (tagNext) {
            page.tags[section].push_back(segments(line));
            tagNext = false;
        } else if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
        }
    }
    return page;
}

const Page& page()
{
    static const Page read = readPage(buildpaths::languagePage);
    return read;
}

// The bold words of the tags of one section.
std::set<std::string> boldWords(const std::string& section)
{
    std::set<std::string> words;
    const auto tags = page().tags.find(section);
    if (tags == page().tags.end())
        return words;
    for (const std::vector<Segment>& tag : tags->second)
        for (const Segment& s : tag) {
            if (!s.bold)
                continue;
            std::istringstream split(s.text);
            for (std::string word; split >> word;)
                words.insert(word);
        }
    return words;
}

template <typename Keep>
std::set<std::string> tableTexts(Keep keep)
{
    std::set<std::string> texts;
    for (const OPINFO& op : language::operators)
        if (keep(op))
            texts.insert(std::string(op.text));
    return texts;
}

bool isOperator(const OPINFO& op)
{
    return op.kind == OperatorKind::MOPINFO || op.kind == OperatorKind::MAOPINFO;
}

TEST(LanguagePage, DocumentsExactlyTheOperatorsOfTheLanguage)
{
    struct Case {
        const char* section;
        std::set<std::string> table;
    };
    const Case cases[] = {
        {"OPERATORS", tableTexts([](const OPINFO& op) { return op.place() == Place::binary; })},
        {"PREFIX OPERATORS",
         tableTexts([](const OPINFO& op) { return isOperator(op) && op.place() == Place::prefix; })},
        {"SUFFIXES",
         tableTexts([](const OPINFO& op) { return isOperator(op) && op.place() == Place::postfix; })},
        {"BRACKETS", tableTexts([](const OPINFO& op) { return op.kind == OperatorKind::Bracket; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ASSERT_FALSE(c.table.empty());
        EXPECT_EQ(boldWords(c.section), c.table)
            << "the page's " << c.section << " and the language's table differ";
    }
}

TEST(LanguagePage, DocumentsExactlyTheConstants)
{
    std::set<std::string> table;
    for (const language::Constant& c : language::constants)
        table.insert(std::string(c.name));
    EXPECT_EQ(boldWords("CONSTANTS"), table);
}

struct Call {
    std::string name;
    std::size_t arguments;
};

// The calls written in a text, such as "log(b, x)" and "rnd()": a name, and a bracket
// holding a list of arguments that holds no bracket itself.
std::vector<Call> calls(const std::string& text)
{
    const auto isNameByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::vector<Call> found;
    for (std::size_t open = text.find('('); open != std::string::npos;
         open = text.find('(', open + 1)) {
        std::size_t begin = open;
        while (begin > 0 && isNameByte(text[begin - 1]))
            --begin;
        const std::size_t close = text.find_first_of("()", open + 1);
        if (begin == open || close == std::string::npos || text[close] != ')')
            continue;
        const std::string args = text.substr(open + 1, close - open - 1);
        const bool none = args.find_first_not_of(' ') == std::string::npos;
        found.push_back({text.substr(begin, open - begin),
                         none ? 0 : 1 + static_cast<std::size_t>(
                                            std::count(args.begin(), args.end(), ','))});
    }
    return found;
}

// An example line: the expression, and after its last gap of two or more spaces the value.
std::optional<std::pair<std::string, std::string>> exampleRow(const std::string& line)
{
    const std::size_t gap = line.rfind("  ");
    if (gap == std::string::npos)
        return std::nullopt;
    const std::size_t end = line.find_last_not_of(' ', gap);
    const std::size_t value = line.find_first_not_of(' ', gap);
    if (end == std::string::npos || value == std::string::npos)
        return std::nullopt;
    return std::make_pair(line.substr(0, end + 1), line.substr(value));
}

// Every function with every argument count it takes, and no other; each documented call
// compiles and gives a value of its own, not the 0 of a count the function does not take.
TEST(LanguagePage, DocumentsEveryFunctionWithTheArgumentCountsItTakes)
{
    std::map<std::string, std::set<std::size_t>> documented;
    ASSERT_TRUE(page().tags.count("FUNCTIONS"));
    for (const std::vector<Segment>& tag : page().tags.at("FUNCTIONS")) {
        std::string text;
        for (const Segment& s : tag)
            text += s.text;
        const std::vector<Call> found = calls(text);
        ASSERT_FALSE(found.empty()) << "a tag that is no call: " << text;
        for (const Call& c : found)
            documented[c.name].insert(c.arguments);
    }

    std::map<std::string, std::set<std::size_t>> table;
    for (const OPINFO& op : language::operators) {
        if (op.kind != OperatorKind::FUNCINFO)
            continue;
        ASSERT_FALSE(op.takes(maxArguments - 1)) << op.text;
        for (std::size_t n = 0; n < maxArguments; ++n)
            if (op.takes(n))
                table[std::string(op.text)].insert(n);
    }
    EXPECT_EQ(documented, table);

    CExpressionReal engine;
    engine.seed(1);
    const auto callWith = [](const std::string& name, std::size_t count) {
        std::string text = name + "(";
        for (std::size_t i = 0; i < count; ++i)
            text += i == 0 ? "1.5" : ", 1.5";
        return text + ")";
    };
    for (const auto& [name, counts] : documented) {
        const std::optional<Text> untaken = engine.answerLine(callWith(name, maxArguments - 1));
        for (const std::size_t n : counts) {
            const std::string text = callWith(name, n);
            const std::optional<Text> answer = engine.answerLine(text);
            ASSERT_TRUE(answer) << text << " does not compile";
            EXPECT_NE(answer, untaken) << text << " gives what a call it does not take gives";
        }
    }
}

// Every example: the lines of one block evaluated in order by one engine.
TEST(LanguagePage, ExamplesShowWhatTheyGive)
{
    ASSERT_GE(page().examples.size(), 5u);
    std::size_t rows = 0;
    for (const std::vector<std::string>& block : page().examples) {
        CExpressionReal engine;
        engine.seed(1);
        for (const std::string& line : block) {
            const auto example = exampleRow(line);
            ASSERT_TRUE(example) << "an example without its value: " << line;
            EXPECT_EQ(engine.answerLine(example->first), std::optional<Text>(example->second))
                << example->first;
            ++rows;
        }
    }
    // The rules the page calls surprising are among them.
    std::set<std::string> shown;
    for (const std::vector<std::string>& block : page().examples)
        for (const std::string& line : block)
            shown.insert(line.substr(0, line.find("  ")));
    for (const char* rule : {"hello", "2024-05-01", "1,234.56", "-2**2", "2**3**2", "(1+1))",
                             "sin 90deg", "e", "exp"})
        EXPECT_TRUE(shown.count(rule)) << rule << " is not among the examples";
    EXPECT_GE(rows, 20u);
}

} // namespace
} // namespace numora
