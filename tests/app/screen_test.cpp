#include "app/screen.h"

#include "support/bmp_writer.h"
#include "support/buildpaths.h"
#include "util/bitmap.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace numora {
namespace {

namespace fs = std::filesystem;

// The test font gives every pixel of the 128 x 128 grid its own colour: red is the byte
// of the cell, green the position inside it. A glyph drawn from a wrong cell, row or
// column cannot match.
COLORREF fontPixel(int byte, std::int32_t x, std::int32_t y)
{
    return static_cast<COLORREF>(0x400000 | (x * 8 + y) << 8 | byte);
}

Bytes testFont(std::int32_t size = 128)
{
    test::Picture p{size, size, {}};
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x)
            p.colours.push_back(fontPixel((y / 8) % 16 * 16 + (x / 8) % 16, x % 8, y % 8));
    return test::encodePicture(p, 24, false);
}

// Runs each test in a fresh current directory that holds the test font.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        fs::current_path(folder.path());
        test::writeFile("font.bmp", testFont());
    }
    void TearDown() override { fs::current_path(previous); }

    // The 6 x 8 block of the screen's text cell equals the glyph's font cell, pixel for pixel.
    static void expectGlyph(const Screen& screen, std::int32_t column, std::int32_t row,
                            unsigned char byte)
    {
        const CDIBSurface& font = screen.getFont();
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(screen.getPixel(6 * column + x, 8 * row + y),
                          font.getPixel(byte % 16 * 8 + x, byte / 16 * 8 + y))
                    << "byte " << int(byte) << " in cell (" << column << ", " << row
                    << "), pixel (" << x << ", " << y << ")";
    }

    static void expectClear(const Screen& screen, std::int32_t column, std::int32_t row)
    {
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(screen.getPixel(6 * column + x, 8 * row + y), screenFillColour)
                    << "cell (" << column << ", " << row << ")";
    }

    test::TempFolder folder;
    fs::path previous;
    // The test font alone: the build keeps the real one beside the test programs.
    const std::vector<Text> testFontOnly{"font.bmp"};
};

TEST_F(ScreenTest, NewScreenIsThePlainClearColour)
{
    Screen screen(20, 10, testFontOnly);
    ASSERT_EQ(screen.getWidth(), 120);
    ASSERT_EQ(screen.getHeight(), 80);
    EXPECT_NE(screen.bitmapHandle(), nullptr);
    screen.render();
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(screen.getPixel(x, y), screenFillColour) << "(" << x << ", " << y << ")";
}

TEST_F(ScreenTest, PrintSplitsAtEveryLineBreak)
{
    struct Case {
        const char* name;
        Text text;
        std::vector<Text> lines;
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"CR", "a\rb", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"ends in LF", "a\nb\n", {"a", "b"}},
        {"ends in CR LF", "x\r\n", {"x"}},
        {"empty line kept", "a\n\nb", {"a", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"only a break", "\n", {""}},
        {"empty text", "", {}},
        {"other bytes are kept", std::string("\t\0\xFF", 3), {std::string("\t\0\xFF", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen(20, 10, testFontOnly);
        screen.print(c.text);
        EXPECT_EQ(screen.getCursorRow(), static_cast<std::int32_t>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(screen.line(static_cast<std::int32_t>(i)), c.lines[i]);
        for (std::size_t i = c.lines.size(); i < 10; ++i)
            EXPECT_EQ(screen.line(static_cast<std::int32_t>(i)), "");
    }
}

TEST_F(ScreenTest, ScrollingKeepsOnlyTheShownRows)
{
    struct Case {
        int printed;
        int firstShown; // number of the line in visible row 0, counted from 1
    };
    for (const Case& c : {Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{19, 10}, Case{20, 11},
                          Case{31, 22}, Case{100000, 99991}}) {
        SCOPED_TRACE(std::to_string(c.printed) + " lines");
        Screen screen(20, 10, testFontOnly);
        for (int i = 1; i <= c.printed; ++i)
            screen.print("line " + std::to_string(i));
        // What scrolled off is gone: the screen holds its rows and nothing more.
        ASSERT_EQ(screen.getHistory().size(), 10u);
        EXPECT_EQ(screen.getCursorRow(), std::min(c.printed, 10));
        for (int row = 0; row < 10; ++row) {
            const int number = c.firstShown + row;
            const Text expected = number <= c.printed ? "line " + std::to_string(number) : "";
            EXPECT_EQ(screen.line(row), expected) << "row " << row;
            EXPECT_EQ(screen.getHistory()[static_cast<std::size_t>(row)], expected) << "row " << row;
        }
    }
}

TEST_F(ScreenTest, RenderDrawsEachByteFromItsFontCell)
{
    Screen screen(20, 10, testFontOnly);
    const Text bytes("\x00\x41\xFF\x20\x7F\x80\x0D", 7); // a CR here is a line break
    screen.print(bytes.substr(0, 6) + "\n" + "Z");
    screen.render();
    for (std::int32_t c = 0; c < 6; ++c)
        expectGlyph(screen, c, 0, static_cast<unsigned char>(bytes[static_cast<std::size_t>(c)]));
    expectGlyph(screen, 0, 1, 'Z');
    for (std::int32_t c = 6; c < 20; ++c)
        expectClear(screen, c, 0);
    for (std::int32_t row = 2; row < 10; ++row)
        expectClear(screen, 0, row);

    // Byte 0x41 comes from the block at (8, 32) of the font image, its left 6 columns.
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(screen.getPixel(6 + x, y), fontPixel(0x41, x, y)) << x << ", " << y;
}

TEST_F(ScreenTest, LongLineShowsItsFirstColumns)
{
    Screen screen(20, 10, testFontOnly);
    const Text text = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    screen.printAt(0, 4, text);
    screen.render();
    EXPECT_EQ(screen.line(4), text);
    for (std::int32_t c = 0; c < 20; ++c)
        expectGlyph(screen, c, 4, static_cast<unsigned char>(text[static_cast<std::size_t>(c)]));
    expectClear(screen, 0, 5);
}

TEST_F(ScreenTest, PrintAtSetsTheIndentForLaterLines)
{
    Screen screen(20, 10, testFontOnly);
    screen.printAt(3, 2, "x");
    screen.print("y");
    EXPECT_EQ(screen.line(2), "   x");
    EXPECT_EQ(screen.line(3), "   y");
    EXPECT_EQ(screen.getCursorRow(), 4);
    screen.render();
    expectGlyph(screen, 2, 2, ' ');
    expectGlyph(screen, 3, 2, 'x');

    for (auto [x, y] : {std::pair{20, 0}, std::pair{0, 10}, std::pair{-1, 0}, std::pair{0, -1}}) {
        screen.printAt(x, y, "z");
        EXPECT_EQ(screen.getCursorRow(), 4) << x << ", " << y;
    }
    const std::vector<Text> before = screen.getHistory();
    EXPECT_EQ(before[4], "");

    screen.printAt(19, 9, "ab\ncd"); // the second line scrolls
    EXPECT_EQ(screen.line(8), std::string(19, ' ') + "ab");
    EXPECT_EQ(screen.line(9), std::string(19, ' ') + "cd");
    screen.clear();
    screen.print("q");
    EXPECT_EQ(screen.line(0), "q"); // clear resets the indent too
    EXPECT_EQ(screen.getHistory().size(), 10u);
}

TEST_F(ScreenTest, UnderlineBlackensTheBottomRowOfTheTextRow)
{
    Screen screen(20, 10, testFontOnly);
    screen.print("abc");
    screen.render();
    const Bytes rendered(screen.getPixels().begin(), screen.getPixels().end());
    screen.underline(9);
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 120; ++x) {
            const auto offset = static_cast<std::size_t>(screen.pixelOffset(x, y));
            const COLORREF before = static_cast<COLORREF>(
                rendered[offset] << 16 | rendered[offset + 1] << 8 | rendered[offset + 2]);
            ASSERT_EQ(screen.getPixel(x, y), y == 79 ? 0 : before) << "(" << x << ", " << y << ")";
        }
    screen.underline(0);
    EXPECT_EQ(screen.getPixel(5, 7), 0);
    EXPECT_EQ(screen.getPixel(5, 6), fontPixel('a', 5, 6)); // the row above is untouched
    screen.render();
    EXPECT_EQ(Bytes(screen.getPixels().begin(), screen.getPixels().end()), rendered);
}

TEST_F(ScreenTest, DrawBitsPlacesTheMostSignificantBitOneRight)
{
    Screen screen(20, 10, testFontOnly);
    screen.render();
    const std::uint8_t bits[] = {0x81, 0x01, 0x00, 0x40};
    screen.drawBits(10, 5, bits, 0x0000FF);
    const std::vector<std::pair<int, int>> set = {{11, 5}, {18, 5}, {18, 6}, {12, 8}};
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 120; ++x) {
            const bool on = std::find(set.begin(), set.end(), std::pair{x, y}) != set.end();
            ASSERT_EQ(screen.getPixel(x, y), on ? 0x0000FF : screenFillColour) << x << ", " << y;
        }
    screen.drawBits(0, 78, bits, 0x00FF00); // rows 80 and 81 are below the image: not drawn
    EXPECT_EQ(screen.getPixel(1, 78), 0x00FF00);
    EXPECT_EQ(screen.getPixel(8, 79), 0x00FF00);
}

TEST_F(ScreenTest, FontThatCannotServeFailsAtOnce)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* problem;
    };
    Bytes shortData = testFont();
    shortData.resize(shortData.size() - 100);
    const Case cases[] = {
        {"not a BMP", Bytes(200, 'x'), "not an uncompressed BMP"},
        {"compressed", test::bmpFile({128, 128, 8, 1}, Bytes(1024, 0), Bytes(128 * 128, 0)),
         "not an uncompressed BMP"},
        {"4 bits per pixel", test::bmpFile({128, 128, 4}, {}, Bytes(64 * 128, 0)), "4 bits per pixel"},
        {"too small", testFont(64), "64 x 64"},
        {"pixel data short", shortData, "does not cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile("font.bmp", c.file);
        try {
            Screen screen(20, 10, testFontOnly);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), "font.bmp");
            EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
        }
    }
}

TEST_F(ScreenTest, FontIsLookedForBesideTheProgramFirstAndInTheCurrentFolderLast)
{
    // The program's own path is read independently of the code under test, from /proc,
    // which Windows does not have.
    std::error_code noProc;
    const fs::path program = fs::canonical("/proc/self/exe", noProc);
    if (noProc)
        GTEST_SKIP() << "no /proc/self/exe on this system";
    const std::vector<Text> path = fontSearchPath();
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(fs::path(path[0]), program.parent_path() / "font.bmp");
    EXPECT_EQ(fs::path(path[1]), (program.parent_path().parent_path() / "share/numora/font.bmp"));
    EXPECT_EQ(path.back(), "font.bmp");

    // The build puts the real font beside its programs; elsewhere the test places one.
    // Beside the program it is taken before the test font of the current folder.
    const fs::path besideProgram = program.parent_path() / "font.bmp";
    struct Placed {
        fs::path path;
        ~Placed()
        {
            if (!path.empty())
                fs::remove(path);
        }
    } placed;
    if (!fs::exists(besideProgram)) {
        test::writeFile(besideProgram, testFont());
        placed.path = besideProgram;
    }
    EXPECT_EQ(fs::path(findFontFile()), besideProgram);
    Screen screen(20, 10);
    EXPECT_EQ(screen.getFont().getWidth(), 128);
}

// A file that cannot serve as the font is passed over for the next one along the path;
// when none serves, the error names the first file found, what is wrong with it and every
// folder looked in.
TEST_F(ScreenTest, FontThatCannotServeIsPassedOver)
{
    fs::create_directories("good");
    fs::create_directories("bad");
    fs::create_directories("small");
    test::writeFile("bad/font.bmp", Bytes(200, 'x'));
    test::writeFile("small/font.bmp", testFont(64));
    test::writeFile("good/font.bmp", testFont());
    fs::remove("font.bmp");
    {
        Screen screen(20, 10, {"bad/font.bmp", "none/font.bmp", "small/font.bmp", "good/font.bmp"});
        screen.print("A");
        screen.render();
        EXPECT_EQ(screen.getFont().getWidth(), 128);
        EXPECT_EQ(screen.getPixel(2, 3), fontPixel('A', 2, 3));
    }
    try {
        Screen screen(20, 10, {"none/font.bmp", "bad/font.bmp", "small/font.bmp"});
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), "bad/font.bmp");
        const std::string text = error.what();
        EXPECT_NE(text.find("not an uncompressed BMP"), std::string::npos) << text;
        const fs::path here = fs::current_path();
        std::size_t from = 0;
        for (const fs::path& place : {here / "none", here / "bad", here / "small"}) {
            const std::size_t at = text.find(place.string(), from);
            ASSERT_NE(at, std::string::npos) << place << " not after " << from << " in " << text;
            from = at + place.string().size();
        }
    }
}

TEST_F(ScreenTest, FirstExistingFontIsTaken)
{
    test::writeFile("b.bmp", {});
    test::writeFile("c.bmp", {});
    fs::create_directory("folder.bmp");
    struct Case {
        std::vector<Text> searchPath;
        Text found;
    };
    const Case cases[] = {
        {{"a.bmp", "b.bmp", "c.bmp"}, "b.bmp"},
        {{"c.bmp", "b.bmp"}, "c.bmp"},
        {{"folder.bmp", "a.bmp", "c.bmp"}, "c.bmp"},
        {{"a.bmp", "folder.bmp"}, "font.bmp"},
        {{}, "font.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findFontFile(c.searchPath), c.found) << ::testing::PrintToString(c.searchPath);

    // With no font anywhere the plain name is read, and its file error names it.
    fs::remove("font.bmp");
    try {
        CDIBSurface font(findFontFile({"a.bmp"}));
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), "font.bmp");
    }
}

TEST_F(ScreenTest, MissingFontIsAFileErrorNamingEveryFolderLookedIn)
{
    // The build keeps a font beside the programs, so the places searched here are folders
    // of the test's own that hold none: the current one and two below it, one of them
    // given twice.
    fs::remove("font.bmp");
    fs::create_directories(fs::path("one") / "two");
    const Text inOne = (fs::path("one") / "font.bmp").string();
    const Text inTwo = (fs::path("one") / "two" / "font.bmp").string();
    const std::vector<Text> searchPath{"font.bmp", inTwo, inOne, inTwo};
    const fs::path here = fs::current_path();
    const std::vector<fs::path> folders{here, here / "one" / "two", here / "one"};
    try {
        Screen screen(20, 10, searchPath);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), "font.bmp");
        const std::string text = error.what();
        std::size_t from = 0;
        for (const fs::path& place : folders) {
            const std::size_t at = text.find(place.string(), from);
            ASSERT_NE(at, std::string::npos) << place << " not after " << from << " in " << text;
            from = at + place.string().size();
        }
        // A folder given twice is named once.
        EXPECT_EQ(text.find(folders[1].string(), from), std::string::npos) << text;
    }
}

// The committed font: a 128 x 128 grid whose printable cells hold ink in their left 6 x 8
// pixels on the screen's own colour, and whose other cells are plain background.
TEST(CommittedFont, ServesTheScreen)
{
    CDIBSurface font(Text{buildpaths::font});
    ASSERT_EQ(font.getWidth(), 128);
    ASSERT_EQ(font.getHeight(), 128);
    for (int byte = 0; byte < 256; ++byte) {
        const bool printable = (byte > 0x20 && byte < 0x7F) || byte > 0xA0;
        int ink = 0;
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                const COLORREF c = font.getPixel(byte % 16 * 8 + x, byte / 16 * 8 + y);
                if (c != screenFillColour) {
                    ++ink;
                    EXPECT_LT(x, 6) << "byte " << byte << " has ink outside its 6 x 8 glyph";
                }
            }
        EXPECT_EQ(ink > 0, printable) << "byte " << byte;
    }
}

// The full stop is a 2 x 2 dot on the baseline (row 6, the digits' bottom row); the comma
// the same dot with a tail below: neither reads as "+" in "6.283" or "1,5".
TEST(CommittedFont, PointAndCommaAreDots)
{
    CDIBSurface font(Text{buildpaths::font});
    struct Glyph {
        char byte;
        const char* rows[8];
    };
    const Glyph glyphs[] = {
        {'.', {"......", "......", "......", "......", "......", ".##...", ".##...", "......"}},
        {',', {"......", "......", "......", "......", "......", "..##..", "..##..", ".#...."}},
    };
    for (const Glyph& glyph : glyphs) {
        const auto byte = static_cast<unsigned char>(glyph.byte);
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                const bool ink = font.getPixel(byte % 16 * 8 + x, byte / 16 * 8 + y) != screenFillColour;
                EXPECT_EQ(ink, glyph.rows[y][x] == '#')
                    << "'" << glyph.byte << "' at (" << x << ", " << y << ")";
            }
    }
}

} // namespace
} // namespace numora
