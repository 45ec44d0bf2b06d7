// The whole program on the headless desktop: WinMain, the real message loop and MainApp,
// driven as a user and other programs would, checked by what the window shows.
#include "expression/limits.h"
#include "graphics/dib.h"
#include "platform/headless/headless.h"
#include "support/buildpaths.h"
#include "support/chain_viewer.h"
#include "support/session.h"
#include "util/types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace numora {
namespace {

using headless::Button;
using headless::HeadlessDesktop;
using headless::Session;

constexpr int32_t margin = 4;
constexpr int32_t imageWidth = 120;
constexpr int32_t imageHeight = 80;
constexpr int32_t textRows = 10;

uint32_t rgbOf(COLORREF colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

const uint32_t clearColour = rgbOf(0x9F7F);

// The text row a user points at: rows of 8 pixels below the 4-pixel margin.
int hoverRowOf(int32_t clientY)
{
    const int32_t row = clientY < margin ? -1 : (clientY - margin) / 8;
    return row < textRows ? row : -1;
}

// The glyph grid of the font the program reads, as 0x00RRGGBB pixels, rows top down.
struct Font {
    std::vector<uint32_t> pixels; // 128 x 128
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * 128 + x)]; }
};

Font loadFont()
{
    CDIBSurface surface(Text(buildpaths::assetsDir) + "/font.bmp");
    Font font;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            font.pixels.push_back(rgbOf(surface.getPixel(x, y)));
    return font;
}

// What the 120 x 80 screen image must look like: each line's first 20 glyphs, row by
// row from the top, and the underline, if any, across the bottom pixel row of its row.
std::vector<uint32_t> expectedImage(const Font& font, const std::vector<Text>& lines,
                                    int underlinedRow = -1)
{
    std::vector<uint32_t> image(imageWidth * imageHeight, clearColour);
    for (size_t row = 0; row < lines.size(); ++row)
        for (size_t c = 0; c < lines[row].size() && c < 20; ++c) {
            const auto byte = static_cast<unsigned char>(lines[row][c]);
            for (int32_t gy = 0; gy < 8; ++gy)
                for (int32_t gx = 0; gx < 6; ++gx)
                    image[(row * 8 + static_cast<size_t>(gy)) * imageWidth + c * 6 +
                          static_cast<size_t>(gx)] =
                        font.at((byte % 16) * 8 + gx, (byte / 16) * 8 + gy);
        }
    if (underlinedRow >= 0)
        for (int32_t x = 0; x < imageWidth; ++x)
            image[static_cast<size_t>((underlinedRow * 8 + 7) * imageWidth + x)] = 0;
    return image;
}

// Empty when the window's client area shows the image at (4, 4); else the first mismatch.
std::string differenceFromScreen(const headless::Image& client,
                                 const std::vector<uint32_t>& image)
{
    if (client.width != imageWidth + 2 * margin || client.height != imageHeight + 2 * margin)
        return "client area is " + std::to_string(client.width) + " x " +
               std::to_string(client.height);
    for (int32_t y = 0; y < imageHeight; ++y)
        for (int32_t x = 0; x < imageWidth; ++x) {
            const uint32_t want = image[static_cast<size_t>(y * imageWidth + x)];
            const uint32_t got = client.at(margin + x, margin + y);
            if (want != got) {
                std::ostringstream out;
                out << std::hex << "image pixel (" << std::dec << x << ", " << y << ") is 0x"
                    << std::hex << got << ", wanted 0x" << want;
                return out.str();
            }
        }
    return {};
}

// The same at scale N: the scale-1 window, its one-pixel frame included, with every
// pixel drawn as an N x N block; the system draws the outermost pixel of the frame, the
// client area shows the rest. Empty when the client area is exactly that.
std::string differenceFromScaledScreen(const headless::Image& client,
                                       const std::vector<uint32_t>& image, int32_t scale)
{
    const int32_t outerWidth = imageWidth + 2 * margin + 2;
    const int32_t outerHeight = imageHeight + 2 * margin + 2;
    if (client.width != outerWidth * scale - 2 || client.height != outerHeight * scale - 2)
        return "client area is " + std::to_string(client.width) + " x " +
               std::to_string(client.height);
    for (int32_t y = 0; y < client.height; ++y)
        for (int32_t x = 0; x < client.width; ++x) {
            // The pixel of the scale-1 window, frame at (0, 0), that this one enlarges.
            const int32_t ox = (x + 1) / scale;
            const int32_t oy = (y + 1) / scale;
            uint32_t want = 0xFFFFFF; // the margin, in the window colour
            if (ox == 0 || oy == 0 || ox == outerWidth - 1 || oy == outerHeight - 1)
                want = 0; // the frame
            else if (ox > margin && oy > margin && ox <= margin + imageWidth &&
                     oy <= margin + imageHeight)
                want = image[static_cast<size_t>((oy - margin - 1) * imageWidth + ox - margin - 1)];
            if (client.at(x, y) != want) {
                std::ostringstream out;
                out << "client pixel (" << x << ", " << y << ") is 0x" << std::hex
                    << client.at(x, y) << ", wanted 0x" << want;
                return out.str();
            }
        }
    return {};
}

class Numora : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk = &headless::reset();
        // The font is found next to the program file.
        desk->setProgramPath(Text(buildpaths::assetsDir) + "/numora");
        font = loadFont();
    }

    void TearDown() override { program.reset(); }

    void start(const std::string& commandLine = "")
    {
        launch(commandLine);
        window = desk->findWindow("Tesk");
        ASSERT_NE(window, nullptr);
    }

    // Starts WinMain with the command line; it may end at once.
    void launch(const std::string& commandLine)
    {
        line.assign(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        program = std::make_unique<Session>([this] {
            return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
        });
    }

    // Another program copies; the program reacts until it waits again.
    void copy(const std::string& text)
    {
        desk->copyText(text);
        ASSERT_TRUE(program->runUntilIdle());
    }

    void pointTo(int32_t clientX, int32_t clientY)
    {
        desk->movePointerTo(window, clientX, clientY);
        ASSERT_TRUE(program->runUntilIdle());
    }

    void user(void (HeadlessDesktop::*action)(Button), Button button)
    {
        (desk->*action)(button);
        program->runUntilIdle();
    }

    std::string shows(const std::vector<Text>& lines, int underlinedRow = -1)
    {
        return differenceFromScreen(desk->clientPixels(window),
                                    expectedImage(font, lines, underlinedRow));
    }

    // Draws a mark over the screen image behind the program's back: the next repaint
    // wipes it, so a mark still there means nothing was painted.
    void scribble()
    {
        CDIBSurface mark(8, 8);
        mark.fill(0x00FF00FF);
        HDC windowDc = GetDC(window);
        HDC memory = CreateCompatibleDC(windowDc);
        SelectObject(memory, mark.bitmapHandle());
        BitBlt(windowDc, margin, margin, 8, 8, memory, 0, 0, SRCCOPY);
        DeleteDC(memory);
        ReleaseDC(window, windowDc);
    }
    bool scribbleVisible() const
    {
        return desk->clientPixels(window).at(margin, margin) == rgbOf(0x00FF00FF);
    }

    HeadlessDesktop* desk = nullptr;
    std::unique_ptr<Session> program;
    HWND window = nullptr;
    Font font;
    std::vector<char> line;
};

TEST_F(Numora, StartsAsTheCalculatorWindow)
{
    start();
    EXPECT_EQ(desk->title(window), "numora");
    EXPECT_TRUE(desk->isVisible(window));
    EXPECT_TRUE(desk->isTopmost(window));
    const platform::ScreenRect client = desk->clientArea(window);
    EXPECT_EQ(client.width, 128);
    EXPECT_EQ(client.height, 88);
    EXPECT_EQ(shows({}), "");
    EXPECT_TRUE(desk->messageBoxes().empty());
    // Its icon in every size the window offers: the screen's colour in a dark frame, on
    // a transparent ground.
    std::vector<int32_t> sizes;
    for (const platform::IconImage& image : desk->icon(window)) {
        sizes.push_back(image.width);
        ASSERT_EQ(image.height, image.width);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width * image.height));
        const int32_t inside = image.width / 16 + std::max(1, image.width / 32);
        EXPECT_EQ(image.pixels[0] >> 24, 0u) << image.width;
        EXPECT_EQ(image.pixels[static_cast<size_t>(inside * image.width + inside)], 0xFF7F9F00u)
            << image.width;
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{16, 32, 48, 64, 128}));
}

TEST_F(Numora, TextAlreadyOnTheClipboardAtStartIsNotEvaluated)
{
    desk->copyText("5*5");
    // Let the system take in the copy before the program starts, as it would have long
    // before: no notification of it is pending then.
    MSG none{};
    PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE);
    start();
    EXPECT_EQ(shows({}), "");
}

TEST_F(Numora, CopiedExpressionShowsItsValueOnTheNextRow)
{
    start();
    copy("1+1");
    copy("2*(3+4)");
    EXPECT_EQ(shows({"2", "14"}), "");
    // Evaluating does not touch the clipboard.
    EXPECT_EQ(desk->systemClipboard(), "2*(3+4)");
}

// A password manager marks what it copies as secret: the program neither shows nor keeps
// it (not as a row, not as a variable), and leaves the clipboard alone. A mark of another
// value is an ordinary copy.
TEST_F(Numora, CopiesMarkedAsSecretAreNeitherShownNorKept)
{
    start();
    copy("1+1");
    desk->copyMarkedText("4711", "secret");
    ASSERT_TRUE(program->runUntilIdle());
    desk->copyMarkedText("pin=4711", "secret");
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(shows({"2"}), "");
    EXPECT_EQ(desk->systemClipboard(), "pin=4711");
    // Clicking the one row copies it; nothing of the secrets is there to copy.
    copy("pin");
    EXPECT_EQ(shows({"2", "0"}), "") << "the secret assignment was evaluated";
    desk->copyMarkedText("4711", "other");
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(shows({"2", "0", "4711"}), "");
}

TEST_F(Numora, OnlyTheFirstLineIsEvaluated)
{
    struct Row {
        const char* name;
        std::string copied;
        const char* shown; // the new line, or none
    };
    const std::vector<Row> rows = {
        {"LF", "1+1\n5*5", "2"},
        {"CR LF", "3*3\r\n4", "9"},
        {"CR alone", "7\r8", "7"},
        {"line break at the end", "6-1\n", "5"},
        {"second line does not compile", "10/4\n)(", "2.5"},
        {"empty first line", "\n3", nullptr},
        {"rest is never looked at", "2**3\n" + std::string(1 << 20, '('), "8"},
    };
    start();
    std::vector<Text> shown;
    for (const Row& row : rows) {
        copy(row.copied);
        if (row.shown != nullptr)
            shown.push_back(row.shown);
        EXPECT_EQ(shows(shown), "") << row.name;
    }
}

TEST_F(Numora, TextThatDoesNotCompileChangesNothingAndPaintsNothing)
{
    start();
    copy("2*(3+4)");
    for (const char* text : {"2+", "(((", "1 2", ")", "\x01\xFF"}) {
        scribble();
        copy(text);
        EXPECT_TRUE(scribbleVisible()) << "repainted after " << text;
    }
    // A text that compiles repaints: the mark is gone and the screen is as it should be.
    copy("1");
    EXPECT_FALSE(scribbleVisible());
    EXPECT_EQ(shows({"14", "1"}), "");
}

TEST_F(Numora, HostileCopiesLeaveTheWindowAlive)
{
    struct Row {
        const char* name;
        std::string copied;
        const char* shown; // the new line, or none
    };
    const std::vector<Row> rows = {
        {"tens of megabytes after a short first line",
         "1+1\n" + std::string(30 << 20, '7'), "2"},
        {"a first line of a million brackets", std::string(1 << 20, '('), nullptr},
        {"a first line of a million digits", std::string(1 << 20, '9'), "inf"},
        {"zero bytes and control bytes", std::string("\0\x01\x02\x7F", 4), nullptr},
    };
    start();
    std::vector<Text> shown;
    for (const Row& row : rows) {
        copy(row.copied);
        if (row.shown != nullptr)
            shown.push_back(row.shown);
        EXPECT_EQ(shows(shown), "") << row.name;
    }
    copy("2+2");
    shown.push_back("4");
    EXPECT_EQ(shows(shown), "");
    EXPECT_TRUE(desk->messageBoxes().empty());
}

// Texts that would run for minutes or take gigabytes are stopped by the engine's bounds
// and show nan, as a stopped loop always has; the window answers the next copy and
// quits at once when asked.
TEST_F(Numora, RunawayCopiesAreStoppedAndTheWindowGoesOn)
{
    // 289 bytes: a loop of 20 tan calls a round.
    std::string tans = "0 ?u (x += 1, y = tan(x+1e299)";
    for (int k = 2; k <= 20; ++k)
        tans += "+tan(x+" + std::to_string(k) + "e299)";
    tans += ")";
    auto sumLoop = [](int terms) { // i ?w (y = x + x + ... + x, i -= 1)
        std::string s = "i ?w (y = x";
        for (int k = 1; k < terms; ++k)
            s += " + x";
        return s + ", i -= 1)";
    };
    struct Row {
        const char* name;
        std::string copied;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {"tan calls in a loop", tans, "nan"},
        {"a loop of 10 million rounds", "i=1e7", "10000000"},
        {"its body a sum of 1,000 terms (4 KB)", sumLoop(1000), "nan"},
        {"again", "i=1e7", "10000000"},
        {"its body a sum of 64 KB", sumLoop(16384), "nan"},
        {"a comma list in an endless loop", "0 ?u (1,1,1,1,1,1,1,1)", "nan"},
    };
    start();
    std::vector<Text> shown;
    for (const Row& row : rows) {
        copy(row.copied);
        shown.push_back(row.shown);
        copy("6*7");
        shown.push_back("42");
        if (shown.size() > static_cast<std::size_t>(textRows))
            shown.erase(shown.begin(), shown.end() - textRows);
        EXPECT_EQ(shows(shown), "") << row.name;
    }
    EXPECT_TRUE(desk->messageBoxes().empty());
    pointTo(60, 40);
    desk->press(Button::right);
    desk->release(Button::right);
    EXPECT_FALSE(program->runUntilIdle()) << "a right click quits at once";
    EXPECT_EQ(program->exitCode(), 0);
}

// Only the clipboard as it is now matters: changes still queued when the window reads it
// are that one read, and the window answers the pointer right after.
TEST_F(Numora, ABurstOfCopiesIsReadOnce)
{
    start();
    const std::size_t readsBefore = desk->clipboardReads();
    for (int i = 0; i < 100; ++i)
        desk->copyText(i % 2 ? "1+" : "2+2");
    desk->copyText("6*7");
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(shows({"42"}), "");
    EXPECT_EQ(desk->clipboardReads() - readsBefore, 1u);
    desk->movePointerTo(window, 60, margin + 3);
    desk->click(Button::left);
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(desk->systemClipboard(), "42");
}

// A line longer than the engine compiles shows nothing, as any text that does not compile;
// one of exactly that length compiles.
TEST_F(Numora, ALineLongerThanTheEngineTakesShowsNothing)
{
    start();
    copy("7" + std::string(maxLineBytes, ' '));
    EXPECT_EQ(shows({}), "");
    copy("8" + std::string(maxLineBytes - 1, ' '));
    EXPECT_EQ(shows({"8"}), "");
    EXPECT_TRUE(desk->messageBoxes().empty());
}

TEST_F(Numora, TheEleventhResultScrolls)
{
    start();
    std::vector<Text> results;
    for (int n = 1; n <= 11; ++n) {
        copy(std::to_string(n) + "+0");
        results.push_back(std::to_string(n));
    }
    EXPECT_EQ(shows({results.begin() + 1, results.end()}), "");
}

TEST_F(Numora, HoverUnderlinesTheRowUnderThePointer)
{
    struct Row {
        int32_t clientY;
        int underlined; // -1: none
    };
    const Row rows[] = {
        {0, -1}, {3, -1}, {4, 0}, {11, 0}, {12, 1}, {43, 4}, {76, 9}, {83, 9}, {84, -1}, {87, -1},
    };
    start();
    copy("1");
    copy("22");
    for (const Row& row : rows) {
        pointTo(60, row.clientY);
        EXPECT_EQ(shows({"1", "22"}, row.underlined), "") << "y = " << row.clientY;
    }
}

TEST_F(Numora, LeavingTheWindowRemovesTheUnderline)
{
    start();
    copy("1");
    pointTo(60, 5);
    ASSERT_EQ(shows({"1"}, 0), "");
    EXPECT_TRUE(desk->pointerCaptured());
    const platform::ScreenRect client = desk->clientArea(window);
    desk->movePointer(client.x + client.width + 20, client.y + 5);
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(shows({"1"}), "");
    EXPECT_FALSE(desk->pointerCaptured());
}

TEST_F(Numora, ClickOnAPrintedRowCopiesExactlyThatRow)
{
    start();
    copy("2*(3+4)");
    copy("10/4");
    copy("1/3");
    const platform::ScreenRect client = desk->clientArea(window);
    struct Row {
        int32_t clientY;
        const char* copied;
    };
    const Row rows[] = {{4, "14"}, {19, "2.5"}, {20, "0.333333333333333333"}};
    for (const Row& row : rows) {
        pointTo(50, row.clientY);
        user(&HeadlessDesktop::click, Button::left);
        EXPECT_EQ(desk->systemClipboard(), row.copied) << "y = " << row.clientY;
        // The program's own write is not evaluated again.
        EXPECT_EQ(shows({"14", "2.5", "0.333333333333333333"}, hoverRowOf(row.clientY)), "")
            << "y = " << row.clientY;
        EXPECT_EQ(desk->clientArea(window).x, client.x) << "a click is not a drag";
    }
}

// The clipboard is the whole system's: another program may hold it open just when the
// user clicks. The click waits for it rather than being lost.
TEST_F(Numora, AClickWhileAnotherProgramHoldsTheClipboardCopiesOnceItIsFree)
{
    headless::ChainViewer other; // a window of another program
    start();
    copy("2*(3+4)");
    pointTo(50, 4);
    ASSERT_TRUE(OpenClipboard(other.handle()));
    user(&HeadlessDesktop::click, Button::left); // numora finds the clipboard open and waits
    EXPECT_EQ(desk->systemClipboard(), "2*(3+4)");
    CloseClipboard();
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(desk->systemClipboard(), "14");
    EXPECT_EQ(shows({"14"}, 0), "") << "its own copy is not evaluated again";
}

TEST_F(Numora, ClicksOffThePrintedRowsCopyNothing)
{
    start();
    copy("2*(3+4)");
    for (int32_t clientY : {0, 3, 12, 19, 44, 83, 84, 87}) {
        pointTo(50, clientY);
        user(&HeadlessDesktop::click, Button::left);
        EXPECT_EQ(desk->systemClipboard(), "2*(3+4)") << "y = " << clientY;
    }
    EXPECT_EQ(shows({"14"}), "");
}

TEST_F(Numora, DragMovesTheWindowByThePointersTravel)
{
    start();
    copy("7+0");
    const int32_t anchorX = 10;
    const int32_t anchorY = 6;
    pointTo(anchorX, anchorY);
    const RECT before = desk->outerRect(window);
    user(&HeadlessDesktop::press, Button::left);
    struct Step {
        int32_t dx;
        int32_t dy;
    };
    const int32_t startX = desk->pointerX();
    const int32_t startY = desk->pointerY();
    for (Step step : {Step{30, 15}, Step{-45, 5}, Step{1, -1}}) {
        desk->movePointer(desk->pointerX() + step.dx, desk->pointerY() + step.dy);
        ASSERT_TRUE(program->runUntilIdle());
        // The window travels exactly as far as the pointer has since the press, from the
        // first move on; the outer size stays.
        const RECT now = desk->outerRect(window);
        EXPECT_EQ(now.left - before.left, desk->pointerX() - startX) << "after " << step.dx << ", " << step.dy;
        EXPECT_EQ(now.top - before.top, desk->pointerY() - startY) << "after " << step.dx << ", " << step.dy;
        EXPECT_EQ(now.right - now.left, before.right - before.left);
        EXPECT_EQ(now.bottom - now.top, before.bottom - before.top);
    }
    // The release ends the drag and copies nothing: what the user had copied stays.
    user(&HeadlessDesktop::release, Button::left);
    EXPECT_EQ(desk->systemClipboard(), "7+0");
    const RECT dropped = desk->outerRect(window);
    desk->movePointer(desk->pointerX() + 9, desk->pointerY() + 9);
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(desk->outerRect(window).left, dropped.left);
    EXPECT_EQ(desk->outerRect(window).top, dropped.top);
}

// A press and a release are one click while the pointer stays within 2 pixels of the
// press in each direction (2 N at scale N) and the window has not moved: the click copies
// the row. A pointer that goes further drags the window, and that release copies nothing,
// even when the pointer comes back to where it was pressed.
TEST_F(Numora, OnlyAClickCopiesAndADragLeavesTheClipboardAlone)
{
    struct Step {
        int32_t dx, dy; // screen pixels from the press
    };
    struct Row {
        int32_t scale;
        std::vector<Step> moves; // then the release where the last move left the pointer
        bool click;
    };
    const std::vector<Row> rows = {
        {1, {}, true},
        {1, {{2, -2}}, true},
        {1, {{-1, 1}, {-2, 2}, {1, 0}}, true},
        {1, {{3, 0}}, false},
        {1, {{0, -3}}, false},
        {1, {{30, 10}, {0, 0}}, false},
        {2, {{4, -4}}, true},
        {2, {{5, 0}}, false},
        {3, {{-6, 6}}, true},
        {3, {{0, 7}}, false},
    };
    int32_t running = 0;
    for (const Row& row : rows) {
        const std::string name = "scale " + std::to_string(row.scale) + ", " +
                                 std::to_string(row.moves.size()) + " moves";
        if (running != row.scale) {
            program.reset();
            SetUp();
            start("--scale " + std::to_string(row.scale));
            copy("7+0");
            running = row.scale;
        }
        desk->copyText(")(");
        ASSERT_TRUE(program->runUntilIdle());
        // Row 0 of the screen, in the scaled window.
        pointTo(30 * row.scale, (margin + 3) * row.scale + row.scale - 1);
        const RECT before = desk->outerRect(window);
        const int32_t pressX = desk->pointerX();
        const int32_t pressY = desk->pointerY();
        user(&HeadlessDesktop::press, Button::left);
        for (Step step : row.moves) {
            desk->movePointer(pressX + step.dx, pressY + step.dy);
            ASSERT_TRUE(program->runUntilIdle()) << name;
        }
        user(&HeadlessDesktop::release, Button::left);
        EXPECT_EQ(desk->systemClipboard(), row.click ? "7" : ")(") << name;
        const RECT after = desk->outerRect(window);
        if (row.click) {
            EXPECT_EQ(after.left, before.left) << name << ": a click does not move the window";
            EXPECT_EQ(after.top, before.top) << name << ": a click does not move the window";
        } else {
            const Step last = row.moves.back();
            EXPECT_EQ(after.left - before.left, last.dx) << name;
            EXPECT_EQ(after.top - before.top, last.dy) << name;
        }
    }
}

// Screen readers find the ten rows as the window shows them, top down, empty rows empty,
// each where its glyphs are: at scale N the window's pixels are N x N blocks inside a
// frame of N - 1 pixels.
TEST_F(Numora, ScreenReadersReadTheRowsAsTheyShow)
{
    for (int32_t scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        program.reset();
        SetUp();
        start("--scale " + std::to_string(scale));
        std::vector<Text> shown;
        auto expectRows = [&](const char* when) {
            const std::vector<ReadableRow> lines = desk->accessibleLines(window);
            ASSERT_EQ(lines.size(), size_t{textRows}) << when;
            const int32_t origin = margin * scale + scale - 1;
            for (int32_t row = 0; row < textRows; ++row) {
                const auto r = static_cast<size_t>(row);
                EXPECT_EQ(lines[r].text, r < shown.size() ? shown[r] : "") << when << ", row " << row;
                const RowBounds want{origin, origin + row * 8 * scale, imageWidth * scale,
                                     8 * scale};
                EXPECT_EQ(lines[r].bounds, want) << when << ", row " << row;
            }
        };
        expectRows("at start");
        copy("6*7");
        copy("1/4");
        shown = {"42", "0.25"};
        expectRows("after two results");
        for (int i = 1; i <= 10; ++i)
            copy(std::to_string(i));
        shown = {"3", "4", "5", "6", "7", "8", "9", "10"};
        shown.insert(shown.begin(), {"1", "2"});
        expectRows("scrolled");
    }
}

// Each new result is said once, as it shows; a copy that shows nothing says nothing: a
// secret, a text that does not compile, something that is not text, a blank line. A
// click that copies a row says so; one off the rows, or the end of a drag, says nothing.
TEST_F(Numora, ScreenReadersHearEachResultAndEachCopiedRow)
{
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> heard; // the phrases this step adds
    };
    start();
    const std::vector<Step> steps = {
        {"a result", [&] { copy("6*7"); }, {"42"}},
        {"a secret", [&] { desk->copyMarkedText("2+2", "secret"); }, {}},
        {"no text", [&] { desk->copyNonText(); }, {}},
        {"does not compile", [&] { copy("2+"); }, {}},
        {"blank first line", [&] { copy("\n5"); }, {}},
        {"the same value again", [&] { copy("40+2"); }, {"42"}},
        {"click on the second row", [&] { pointTo(50, 14); user(&HeadlessDesktop::click, Button::left); },
         {"copied 42"}},
        {"click off the rows", [&] { pointTo(50, 60); user(&HeadlessDesktop::click, Button::left); },
         {}},
        {"a drag from row 1", [&] {
             pointTo(50, 6);
             user(&HeadlessDesktop::press, Button::left);
             pointTo(80, 40);
             user(&HeadlessDesktop::release, Button::left);
         }, {}},
        {"a marked copy that is no secret", [&] { desk->copyMarkedText("1/8", "other"); },
         {"0.125"}},
    };
    std::vector<std::string> heard;
    for (const Step& step : steps) {
        step.act();
        ASSERT_TRUE(program->runUntilIdle()) << step.name;
        heard.insert(heard.end(), step.heard.begin(), step.heard.end());
        std::vector<std::string> got;
        for (const HeadlessDesktop::Announced& a : desk->announcements()) {
            EXPECT_EQ(a.window, window) << step.name;
            got.push_back(a.phrase);
        }
        EXPECT_EQ(got, heard) << "after " << step.name;
    }
    EXPECT_EQ(desk->accessibleLines(window).at(2).text, "0.125");
}

// At scale 2 and 3 the window is the scale-1 window block for block, and the pointer is
// mapped back: hover underlines, and a click copies, the row under it as at scale 1.
TEST_F(Numora, ScaledWindowIsTheWindowBlockForBlock)
{
    for (int32_t scale : {2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        program.reset();
        SetUp();
        start("--scale " + std::to_string(scale));
        const std::vector<Text> lines = {"14", "0.333333333333333333", "-1.5e-7"};
        EXPECT_EQ(differenceFromScaledScreen(desk->clientPixels(window),
                                             expectedImage(font, {}), scale), "");
        copy("2*(3+4)");
        copy("1/3");
        copy("-1.5e-7");
        EXPECT_EQ(differenceFromScaledScreen(desk->clientPixels(window),
                                             expectedImage(font, lines), scale), "");
        struct Point {
            int32_t clientY; // at scale 1
            int row;          // under it, or -1
        };
        // The first and the last client pixel of each scale-1 pixel's block.
        for (Point p : {Point{3, -1}, Point{4, 0}, Point{11, 0}, Point{12, 1}, Point{20, 2},
                        Point{27, 2}, Point{28, 3}, Point{84, -1}}) {
            for (int32_t within : {0, scale - 1}) {
                const int32_t y = (p.clientY + 1) * scale - 1 + within;
                pointTo(50 * scale, y);
                EXPECT_EQ(differenceFromScaledScreen(desk->clientPixels(window),
                                                     expectedImage(font, lines, p.row), scale),
                          "")
                    << "pointer at " << y;
                desk->copyText(")(");
                ASSERT_TRUE(program->runUntilIdle());
                user(&HeadlessDesktop::click, Button::left);
                const std::string copied =
                    p.row >= 0 && p.row < 3 ? lines[static_cast<size_t>(p.row)] : ")(";
                EXPECT_EQ(desk->systemClipboard(), copied) << "click at " << y;
            }
        }
    }
}

// Without --scale the scale follows the screen's resolution: 96 dpi for 1, 192 for 2,
// the nearest whole factor, never below 1 and at most 8; --scale overrides it.
TEST_F(Numora, ScaleFollowsTheScreenResolution)
{
    struct Row {
        int32_t dotsPerInch;
        const char* commandLine;
        int32_t scale;
    };
    const Row rows[] = {
        {96, "", 1},  {120, "", 1}, {143, "", 1}, {144, "", 2},         {192, "", 2},
        {240, "", 3}, {288, "", 3}, {0, "", 1},   {30, "", 1},          {2000, "", 8},
        {192, "--scale 1", 1},      {96, "--scale=3", 3},               {96, "--scale 8", 8},
    };
    for (const Row& row : rows) {
        program.reset();
        SetUp();
        desk->setDotsPerInch(row.dotsPerInch);
        start(row.commandLine);
        const platform::ScreenRect client = desk->clientArea(window);
        EXPECT_EQ(client.width, 130 * row.scale - 2) << row.dotsPerInch << " " << row.commandLine;
        EXPECT_EQ(client.height, 90 * row.scale - 2) << row.dotsPerInch << " " << row.commandLine;
    }
}

// --help and --version answer on standard output and end the program at once with 0; a
// word that is not an option, or a scale out of range, ends it with 2 and one line on
// standard error. No window and no box appear.
TEST_F(Numora, CommandLineIsAnsweredWithoutAWindow)
{
    struct Row {
        const char* commandLine;
        int exitCode;
        const char* output; // what standard output holds
        const char* error;  // the one line on standard error
    };
    const Row rows[] = {
        {"--help", 0, "--scale N", ""},
        {"--version", 0, "numora " NUMORA_VERSION "\n", ""},
        {"--bogus", 2, "", "numora: unknown option '--bogus' (numora --help lists the options)\n"},
        {"--scale 0", 2, "", "numora: --scale takes a number from 1 to 8, not '0'"},
        {"--scale 9", 2, "", "not '9'"},
        {"--scale x", 2, "", "not 'x'"},
        {"--scale", 2, "", "numora: --scale needs a number from 1 to 8"},
        {"--scale 2 more", 2, "", "numora: unexpected word 'more'"},
        {"--help", 0, "--backend B", ""},
        {"--backend", 2, "", "numora: --backend needs x11 or wayland"},
        {"--backend=gtk", 2, "", "numora: --backend takes x11 or wayland, not 'gtk'"},
        {"--backend x11 --bogus", 2, "", "unknown option '--bogus'"},
    };
    for (const Row& row : rows) {
        program.reset();
        SetUp();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        launch(row.commandLine);
        const std::string output = ::testing::internal::GetCapturedStdout();
        const std::string error = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(program->finished()) << row.commandLine;
        EXPECT_EQ(program->exitCode(), row.exitCode) << row.commandLine;
        EXPECT_EQ(desk->findWindow("Tesk"), nullptr) << row.commandLine;
        EXPECT_TRUE(desk->messageBoxes().empty()) << row.commandLine;
        if (*row.output == '\0')
            EXPECT_EQ(output, "") << row.commandLine;
        else
            EXPECT_NE(output.find(row.output), std::string::npos) << row.commandLine << ": " << output;
        if (*row.error == '\0') {
            EXPECT_EQ(error, "") << row.commandLine;
        } else {
            EXPECT_NE(error.find(row.error), std::string::npos) << row.commandLine << ": " << error;
            EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        }
    }
}

TEST_F(Numora, RightButtonReleaseEndsTheProgram)
{
    start();
    pointTo(60, 40);
    desk->press(Button::right);
    ASSERT_TRUE(program->runUntilIdle()) << "the press alone does nothing";
    desk->release(Button::right);
    EXPECT_FALSE(program->runUntilIdle());
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(desk->messageBoxes().empty());
}

TEST_F(Numora, ClosingTheWindowEndsTheProgram)
{
    start();
    desk->closeWindow(window);
    EXPECT_FALSE(program->runUntilIdle());
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Numora, MissingFontShowsTheErrorBoxBeforeAnyWindow)
{
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("numora-nofont-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty / "bin");
    std::filesystem::current_path(empty);
    desk->setProgramPath((empty / "bin" / "numora").string());

    program = std::make_unique<Session>([] {
        static char commandLine[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    });
    std::filesystem::current_path(home);
    std::filesystem::remove_all(empty);

    ASSERT_TRUE(program->finished());
    EXPECT_EQ(program->exitCode(), 1);
    EXPECT_EQ(desk->findWindow("Tesk"), nullptr);
    ASSERT_EQ(desk->messageBoxes().size(), 1u);
    EXPECT_EQ(desk->messageBoxes()[0].caption, "Error");
    // The box names the file and, in the order they were searched, the program's folder,
    // the share folder installed beside it and, last, the current folder.
    const std::string text = desk->messageBoxes()[0].text;
    EXPECT_NE(text.find("font.bmp"), std::string::npos) << text;
    const std::size_t beside = text.find((empty / "bin").string() + ",");
    const std::size_t share = text.find((empty / "share" / "numora").string() + ",");
    const std::size_t current = text.rfind(empty.string() + ":");
    EXPECT_NE(beside, std::string::npos) << text;
    EXPECT_NE(share, std::string::npos) << text;
    EXPECT_NE(current, std::string::npos) << text;
    EXPECT_LT(beside, share) << text;
    EXPECT_LT(share, current) << text;
}

// Started from a folder that holds some other font.bmp, numora uses its own: beside the
// program, or in the share folder of an installed tree. A font of its own that cannot
// serve is passed over for the next one, and the box that says none serves names it.
TEST_F(Numora, FontOfTheCurrentFolderComesLast)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path tree = fs::temp_directory_path() / ("numora-fonts-" + std::to_string(getpid()));
    const fs::path bin = tree / "bin";
    const fs::path share = tree / "share" / "numora";
    const fs::path work = tree / "work";
    for (const fs::path& folder : {bin, share, work})
        fs::create_directories(folder);
    const std::string notAFont(300, 'x');
    const auto put = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const fs::path realFont = Text(buildpaths::assetsDir) + "/font.bmp";
    struct Case {
        const char* name;
        bool besideProgram; // a good font
        bool inShare;       // a good font
        bool badBeside;     // a file that is no font beside the program
        bool starts;
    };
    const Case cases[] = {
        {"installed tree", false, true, false, true},
        {"beside the program", true, false, false, true},
        {"a bad one beside, a good one in share", false, true, true, true},
        {"only the current folder's bad one", false, false, false, false},
        {"bad beside, bad in the current folder", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "font.bmp");
        fs::remove(share / "font.bmp");
        if (c.besideProgram)
            fs::copy_file(realFont, bin / "font.bmp");
        if (c.badBeside)
            put(bin / "font.bmp", notAFont);
        if (c.inShare)
            fs::copy_file(realFont, share / "font.bmp");
        put(work / "font.bmp", notAFont);
        desk = &headless::reset();
        desk->setProgramPath((bin / "numora").string());
        fs::current_path(work);
        launch("");
        fs::current_path(home);
        if (c.starts) {
            ASSERT_FALSE(program->finished()) << desk->messageBoxes().size();
            EXPECT_NE(desk->findWindow("Tesk"), nullptr);
            EXPECT_TRUE(desk->messageBoxes().empty());
        } else {
            ASSERT_TRUE(program->finished());
            EXPECT_EQ(program->exitCode(), 1);
            ASSERT_EQ(desk->messageBoxes().size(), 1u);
            const std::string text = desk->messageBoxes()[0].text;
            const fs::path firstBad = c.badBeside ? bin / "font.bmp" : fs::path("font.bmp");
            EXPECT_NE(text.find("not an uncompressed BMP"), std::string::npos) << text;
            EXPECT_NE(text.find(": " + firstBad.string()), std::string::npos) << text;
            EXPECT_NE(text.find(work.string()), std::string::npos) << text;
        }
        program.reset();
    }
    fs::remove_all(tree);
}

TEST_F(Numora, ViewerChainHearsOfEveryChange)
{
    headless::ChainViewer later; // joined before numora: numora's next viewer
    headless::ChainViewer last;
    last.join();
    later.join();
    start();
    const size_t atStart = later.notifications().size();

    copy("1+2");
    ASSERT_EQ(later.notifications().size(), atStart + 1);
    EXPECT_EQ(later.notifications().back(), "1+2");
    EXPECT_EQ(last.notifications().back(), "1+2");

    // numora's own write goes down the chain as well.
    pointTo(40, 5);
    user(&HeadlessDesktop::click, Button::left);
    EXPECT_EQ(later.notifications().back(), "3");
    EXPECT_EQ(shows({"3"}, 0), "");

    // The last viewer leaves: numora passes the news on to the viewer before it.
    last.leave();
    ASSERT_TRUE(program->runUntilIdle());
    ASSERT_FALSE(later.chainChanges().empty());
    EXPECT_EQ(later.chainChanges().back(), std::make_pair(last.handle(), HWND{nullptr}));
    EXPECT_EQ(later.next(), nullptr);

    // numora's own next viewer leaves: numora takes the news itself and passes nothing on.
    const size_t changes = later.chainChanges().size();
    later.leave();
    ASSERT_TRUE(program->runUntilIdle());
    EXPECT_EQ(later.chainChanges().size(), changes);
    const size_t heard = later.notifications().size();
    copy("4*4");
    EXPECT_EQ(later.notifications().size(), heard);
    EXPECT_EQ(shows({"3", "16"}, 0), "");
}

} // namespace
} // namespace numora
