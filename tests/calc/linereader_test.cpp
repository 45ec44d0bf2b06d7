// numora-calc's input cut into lines, read in pieces of every size.
#include "calc/linereader.h"
#include "expression/limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using numora::LineReader;
using numora::maxLineBytes;
using numora::ReadResult;
using Got = LineReader::Got;

// Input that arrives in the given pieces, one read never crossing from one piece into
// the next (as a pipe hands out what each write put in), then ends or fails.
LineReader::Source pieces(std::vector<std::string> input, int errorAtEnd = 0)
{
    struct State {
        std::vector<std::string> parts;
        std::size_t next = 0;
        std::size_t offset = 0;
    };
    // The callable and its copies share one State, so the read position moves on whichever of them
    // is called.
    auto state = std::make_shared<State>(State{std::move(input)});
    return [state, errorAtEnd](char* data, std::size_t room) -> ReadResult {
        State& s = *state;
        // Passes over pieces already used up and empty ones, so a read with room for at least one
        // byte returns a count of 0 only when no piece is left.
        while (s.next < s.parts.size() && s.offset == s.parts[s.next].size()) {
            ++s.next;
            s.offset = 0;
        }
        if (s.next == s.parts.size())
            return {0, errorAtEnd};
        const std::string& part = s.parts[s.next];
        // A piece larger than the room takes several reads: with room for 3, the 8 bytes of the
        // first case below go out as 3, 3 and 2.
        const std::size_t n = std::min(room, part.size() - s.offset);
        std::memcpy(data, part.data() + s.offset, n);
        s.offset += n;
        return {n, 0};
    };
}

struct Step {
    Got got;
    std::string text;
};

// Collects outcomes up to the end or an error. The cap of 101 steps makes a reader that keeps
// returning other outcomes fail the comparison instead of looping on.
std::vector<Step> readAll(LineReader& reader)
{
    std::vector<Step> steps;
    std::string line;
    for (;;) {
        const Got got = reader.next(line);
        // Text is kept for whole lines alone, so the comparison does not depend on what next
        // leaves in the string otherwise.
        steps.push_back({got, got == Got::line ? line : std::string()});
        if (got == Got::end || got == Got::readError || steps.size() > 100)
            return steps;
    }
}

std::string show(const std::vector<Step>& steps)
{
    // Indexed by the value of Got, so the order here must be that of its enumerators.
    static const char* const names[] = {"line", "tooLong", "outOfMemory", "end", "readError"};
    std::string s;
    for (const Step& step : steps) {
        s += names[static_cast<int>(step.got)];
        if (step.got == Got::line) {
            s += " \"";
            for (char c : step.text)
                s += c == '\r' ? std::string("\\r") : c == '\0' ? std::string("\\0") : std::string(1, c);
            s += '"';
        }
        s += "; ";
    }
    return s;
}

Step line(std::string text) { return {Got::line, std::move(text)}; }
const Step ended{Got::end, {}};

struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<Step> expected;
    int errorAtEnd = 0;
};

TEST(LineReader, CutsLinesAlikeForEveryPieceAndBlockSize)
{
    // Inputs with a zero byte need the s suffix, because a plain literal would be cut at that byte
    // when converted to a string. In the split CR case the CR ends one read and the LF starts the
    // next, so the CR cannot be judged before reading on.
    const std::vector<Case> cases = {
        {"lines", {"1+1\n2+2\n"}, {line("1+1"), line("2+2"), ended}},
        {"lines split across reads, last without LF", {"1+", "1\n2", "+2"}, {line("1+1"), line("2+2"), ended}},
        {"CR before LF dropped, also when split", {"3\r", "\n4\r\n"}, {line("3"), line("4"), ended}},
        {"CR inside a line kept", {"a\rb\n"}, {line("a\rb"), ended}},
        {"only the last CR dropped", {"5\r\r\n"}, {line("5\r"), ended}},
        {"empty lines", {"\n\n"}, {line(""), line(""), ended}},
        {"no input", {}, {ended}},
        {"zero byte ends what is kept", {"1+1\0junk\n2\n"s}, {line("1+1"), line("2"), ended}},
        {"zero byte in a later read", {"1+1", "\0x"s, "y\n7\n"}, {line("1+1"), line("7"), ended}},
        {"CR before a zero byte dropped", {"6\r\0\n"s}, {line("6"), ended}},
        {"a zero byte alone is an empty line", {"\0"s}, {line(""), ended}},
        {"read error after whole lines", {"1\n2\n"}, {line("1"), line("2"), {Got::readError, {}}}, EIO},
        {"read error drops a partial line", {"1\n2"}, {line("1"), {Got::readError, {}}}, EIO},
    };
    for (const Case& c : cases) {
        // Block 1 allows a cut after every byte, 3 cuts inside lines, and 65536 exceeds every
        // input here, so that only the pieces decide the cuts. Each reader needs a new source, as
        // reading uses it up.
        for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
            LineReader reader(pieces(c.input, c.errorAtEnd), block);
            EXPECT_EQ(show(readAll(reader)), show(c.expected)) << c.name << ", block " << block;
            if (c.errorAtEnd != 0) {
                EXPECT_EQ(reader.error(), c.errorAtEnd) << c.name;
            }
        }
    }
}

TEST(LineReader, AfterAReadErrorTheInputHasEnded)
{
    // The source repeats EACCES on every read past its last piece, so the end reported by the
    // second call shows that the reader remembers the failure.
    LineReader reader(pieces({"1"}, EACCES));
    std::string line;
    EXPECT_EQ(reader.next(line), Got::readError);
    EXPECT_EQ(reader.error(), EACCES);
    EXPECT_EQ(reader.next(line), Got::end);
}

TEST(LineReader, KeepsLinesUpToTheBoundAndDropsLongerOnes)
{
    const std::string atBound(maxLineBytes, '7');
    const std::string overBound(maxLineBytes + 1, '7');
    const std::string farOver(3 * maxLineBytes, '8');
    // The CR does not count towards the bound: the second line has maxLineBytes + 1 bytes before
    // its LF and is still accepted.
    LineReader reader(pieces({atBound + "\n", atBound + "\r\n", overBound + "\n", "1+1\n",
                              farOver + "\n", "2\n", "3\0"s + farOver + "\n"}));
    std::string line;
    for (const char* name : {"at the bound", "at the bound with CR"}) {
        ASSERT_EQ(reader.next(line), Got::line) << name;
        EXPECT_EQ(line.size(), maxLineBytes) << name;
        EXPECT_LE(line.capacity(), maxLineBytes + 1) << name;
    }
    EXPECT_EQ(reader.next(line), Got::tooLong);
    EXPECT_TRUE(line.empty());
    ASSERT_EQ(reader.next(line), Got::line);
    EXPECT_EQ(line, "1+1");
    // Three times the bound, read one block at a time, is dropped as it arrives.
    EXPECT_EQ(reader.next(line), Got::tooLong);
    // The string held maxLineBytes characters earlier, so a smaller capacity means that storage
    // was given up.
    EXPECT_LT(line.capacity(), maxLineBytes);
    ASSERT_EQ(reader.next(line), Got::line);
    EXPECT_EQ(line, "2");
    // What follows a zero byte is not held, however long it is.
    ASSERT_EQ(reader.next(line), Got::line);
    EXPECT_EQ(line, "3");
    // The long tail after the zero byte went with its own line; it does not come back as a tooLong
    // line.
    EXPECT_EQ(reader.next(line), Got::end);
}

} // namespace
