// What a screen reader is told (util/readout.h): one table for the model's changes and one
// for the mapping of the window's bytes, the UTF-8 that ATK gets and the wide characters
// that MSAA and UI Automation get. These suites run on Linux and, built with MinGW, under
// Wine, so the table covers both systems' readers.
#include "util/readout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numora {
namespace {

using Rows = std::vector<ReadableRow>;

Rows rows(std::vector<std::string> texts, std::int32_t top = 0)
{
    Rows out;
    for (std::string& text : texts) {
        out.push_back({std::move(text), {1, top, 100, 8}});
        top += 8;
    }
    return out;
}

// One thing the window does: describe rows, or announce a phrase; look: the reader takes
// the changes right after.
struct Step {
    Rows describe;
    const char* announce = nullptr;
    bool told = true; // what describe is to return
    bool look = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    ReadoutChanges changes; // what the reader finds when it looks after the last step
    Rows shown;
};

ReadoutChanges changes(bool recounted, bool moved, std::vector<ReadoutChanges::Row> rowsChanged,
                       bool announced = false)
{
    ReadoutChanges c;
    c.recounted = recounted;
    c.moved = moved;
    c.rows = std::move(rowsChanged);
    c.announced = announced;
    return c;
}

TEST(Readout, TellsWhatChangedSinceTheReaderLooked)
{
    const Case cases[] = {
        {"the first rows are all new", {{rows({"1+1", "2"})}}, changes(true, false, {}),
         rows({"1+1", "2"})},
        {"the same rows again tell nothing",
         {{rows({"a", "b"}), nullptr, true, true}, {rows({"a", "b"}), nullptr, false}},
         changes(false, false, {}), rows({"a", "b"})},
        {"a changed row, with the text the reader saw",
         {{rows({"a", "b", "c"}), nullptr, true, true}, {rows({"a", "x", "c"})}},
         changes(false, false, {{1, "b"}}), rows({"a", "x", "c"})},
        {"a row changed twice unseen keeps the first text it had",
         {{rows({"a", "b"}), nullptr, true, true}, {rows({"a", "x"})}, {rows({"y", "z"})}},
         changes(false, false, {{1, "b"}, {0, "a"}}), rows({"y", "z"})},
        {"moved rows are no new text",
         {{rows({"a", "b"}), nullptr, true, true}, {rows({"a", "b"}, 3)}},
         changes(false, true, {}), rows({"a", "b"}, 3)},
        {"a new number of rows makes every row new",
         {{rows({"a", "b"}), nullptr, true, true}, {rows({"a", "x"})}, {rows({"a", "x", "c"})},
          {rows({"a", "y", "c"})}},
         changes(true, false, {}), rows({"a", "y", "c"})},
        {"rows that were all empty",
         {{rows({"", ""}), nullptr, true, true}, {rows({"42", ""})}},
         changes(false, false, {{0, ""}}), rows({"42", ""})},
        {"an announcement leaves the rows",
         {{rows({"a"}), nullptr, true, true}, {{}, "42", true}}, changes(false, false, {}, true),
         rows({"a"})},
        {"a reader that has looked finds nothing new",
         {{rows({"a"}), nullptr, true, true}, {{}, "42", true, true}},
         changes(false, false, {}), rows({"a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Readout readout;
        for (const Step& step : c.steps) {
            if (step.announce)
                readout.announce(step.announce);
            else
                EXPECT_EQ(readout.describe(step.describe), step.told);
            if (step.look)
                readout.takeChanges();
        }
        const ReadoutChanges found = readout.takeChanges();
        EXPECT_EQ(found.recounted, c.changes.recounted);
        EXPECT_EQ(found.moved, c.changes.moved);
        EXPECT_EQ(found.rows, c.changes.rows);
        EXPECT_EQ(found.announced, c.changes.announced);
        EXPECT_EQ(found.any(), c.changes.any());
        EXPECT_EQ(readout.rows(), c.shown);
        EXPECT_FALSE(readout.takeChanges().any()) << "looked at once more";
    }
}

TEST(Readout, KeepsTheLatestAnnouncement)
{
    Readout readout;
    EXPECT_EQ(readout.announcement(), "");
    readout.announce("42");
    readout.announce("copied 42");
    EXPECT_EQ(readout.announcement(), "copied 42");
    EXPECT_TRUE(readout.takeChanges().announced);
    readout.announce("copied 42"); // the same phrase again is said again
    EXPECT_TRUE(readout.takeChanges().announced);
}

TEST(Readout, MapsTheWindowsBytesToOneCharacterEach)
{
    struct Mapping {
        std::string bytes;
        std::string utf8;
        std::wstring wide;
    };
    const Mapping cases[] = {
        {"", "", L""},
        {"-1.5e+300", "-1.5e+300", L"-1.5e+300"},
        {" ~", " ~", L" ~"},
        // The control bytes are drawn blank: spaces, on both systems.
        {std::string("a\0b", 3), "a b", L"a b"},
        {"\x01\t\n\r\x1f", "     ", L"     "},
        {"x\x7f", "x ", L"x "},
        {"\x80\x9f", "  ", L"  "},
        // The upper half is Latin-1's.
        {"\xa0\xb5\xe9\xff", "\xc2\xa0\xc2\xb5\xc3\xa9\xc3\xbf", L"\u00a0\u00b5\u00e9\u00ff"},
    };
    for (const Mapping& m : cases) {
        SCOPED_TRACE(testing::PrintToString(m.bytes));
        EXPECT_EQ(readerUtf8(m.bytes), m.utf8);
        EXPECT_EQ(readerWide(m.bytes), m.wide);
        ASSERT_EQ(readerWide(m.bytes).size(), m.bytes.size()) << "one character a byte";
    }
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = readerCharacter(static_cast<unsigned char>(b));
        EXPECT_TRUE(c == U' ' || c == b) << b;
        EXPECT_EQ(c == b, (b >= 0x20 && b < 0x7F) || b >= 0xA0) << b;
    }
}

} // namespace
} // namespace numora
