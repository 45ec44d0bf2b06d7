// The framework's own rules that need no running program: mouse words, command-line words
// and the handler walk.
#include "framework/window.h"
#include "framework/winmain.h"

#include <gtest/gtest.h>

#include <vector>

namespace numora {
namespace {

// Checks the framework's small rules by calling them directly: splitting mouse words, splitting
// the command line, walking the message handlers, the default window parameters and the outer
// window rectangle. No window is created, so the handler walk runs with a null window handle and
// the rectangles are computed from parameters alone. Each test builds its own objects and shares
// nothing with the others, so they can run in any order. Where several cases follow one rule they
// are rows of a table, and the row's name is printed when a check fails.
TEST(DecodeMouse, WordsAreSignedAndKeysPassThrough)
{
    struct Row {
        const char* name;
        uint32_t low;
        uint32_t high;
        int32_t x;
        int32_t y;
    };
    // Each 16-bit word is read as a signed number: 0xFFFF is -1, 0xFFFE is -2 and 0x8000 is
    // -32768. Read as unsigned, a pointer just above the window would land at y = 65535.
    const Row rows[] = {
        {"origin", 0x0000, 0x0000, 0, 0},
        {"y above the window", 0x0005, 0xFFFF, 5, -1},
        {"x left of the window", 0xFFFE, 0x0007, -2, 7},
        {"largest positive words", 0x7FFF, 0x7FFF, 32767, 32767},
        {"smallest negative words", 0x8000, 0x8000, -32768, -32768},
    };
    for (const Row& row : rows) {
        const WPARAM keys = 0x0009; // MK_LBUTTON | MK_CONTROL
        // The low word is x and the high word is y, so the second row packs to 0xFFFF0005.
        const LPARAM lParam = MAKELPARAM(row.low, row.high);
        const MouseMessage mouse = decodeMouse(keys, lParam);
        EXPECT_EQ(mouse.x, row.x) << row.name;
        EXPECT_EQ(mouse.y, row.y) << row.name;
        EXPECT_EQ(mouse.keys, keys) << row.name;
    }
}

TEST(DecodeMouse, IgnoresBitsAboveTheTwoWords)
{
    // A negative y word makes LPARAM negative on 64-bit systems; only the words count.
    const LPARAM signExtended = static_cast<LPARAM>(static_cast<int32_t>(0xFFFF0003u));
    // The low word 0x0003 gives x = 3 and the high word 0xFFFF gives y = -1, whatever the bits
    // above them are.
    const MouseMessage mouse = decodeMouse(0, signExtended);
    EXPECT_EQ(mouse.x, 3);
    EXPECT_EQ(mouse.y, -1);
}

TEST(CommandLine, WordsAreRunsOfNonBlanks)
{
    struct Row {
        const char* name;
        const char* commandLine;
        std::vector<Text> words;
    };
    // A null command line counts as an empty one. Quotes do not hold words together, so the quoted
    // pair still splits at its space and each half keeps its quote. Bytes above 127 are negative
    // where char is signed, and must not be taken for blanks there.
    const std::vector<Row> rows = {
        {"no command line", nullptr, {}},
        {"empty", "", {}},
        {"blanks only", " \t\r\n\v\f", {}},
        {"two words, several spaces", "alpha    beta", {"alpha", "beta"}},
        {"every blank separates", "a\tb\nc\vd\fe\rf", {"a", "b", "c", "d", "e", "f"}},
        {"quotes are ordinary", "\"two words\"", {"\"two", "words\""}},
        {"leading and trailing blanks", "  x  ", {"x"}},
        {"bytes above 127 are word bytes", "\xE4\xF6 \xFF", {"\xE4\xF6", "\xFF"}},
    };
    for (const Row& row : rows) {
        // The program path comes first in each result, so even a null command line gives a list of
        // one.
        Arguments expected{"C:\\numora.exe"};
        expected.insert(expected.end(), row.words.begin(), row.words.end());
        EXPECT_EQ(commandLineArguments("C:\\numora.exe", row.commandLine), expected) << row.name;
    }
}

// A handler that answers as told and counts what it saw.
class RecordingHandler : public IWindow {
public:
    explicit RecordingHandler(bool answer) : answer_(answer) {}
    bool handleMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        ++calls;
        // Holds the latest message only; `calls` shows whether there was more than one.
        seen = {msg, wParam, lParam};
        return answer_;
    }
    struct Seen {
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    } seen;
    int calls = 0;

private:
    bool answer_;
};

TEST(DispatchToHandlers, FirstHandlerThatAnswersTrueEndsTheWalk)
{
    struct Row {
        const char* name;
        std::vector<bool> answers;
        bool handled;
        int visited; // handlers that saw the message, from the first
    };
    const std::vector<Row> rows = {
        {"no handlers", {}, false, 0},
        {"nobody handles", {false, false}, false, 2},
        {"first handles", {true, false}, true, 1},
        {"middle handles, last is not asked", {false, true, false}, true, 2},
        {"last handles", {false, false, true}, true, 3},
    };
    for (const Row& row : rows) {
        IWindow window;
        // The test owns the handlers, and the window is given them by reference. Holding them
        // through unique_ptr keeps each object at its address while the vector grows.
        std::vector<std::unique_ptr<RecordingHandler>> handlers;
        for (bool answer : row.answers) {
            handlers.push_back(std::make_unique<RecordingHandler>(answer));
            window.addHandler(*handlers.back());
        }
        // The default handleMessage is the walk.
        EXPECT_EQ(window.handleMessage(nullptr, WM_USER + 7, 11, -13), row.handled) << row.name;
        for (size_t i = 0; i < handlers.size(); ++i) {
            // For the answers false, true, false the walk visits 2: handlers 0 and 1 are called
            // once each, and handler 2 not at all.
            const bool asked = static_cast<int>(i) < row.visited;
            EXPECT_EQ(handlers[i]->calls, asked ? 1 : 0) << row.name << ", handler " << i;
            if (asked) {
                EXPECT_EQ(handlers[i]->seen.msg, UINT{WM_USER + 7}) << row.name;
                EXPECT_EQ(handlers[i]->seen.wParam, WPARAM{11}) << row.name;
                EXPECT_EQ(handlers[i]->seen.lParam, LPARAM{-13}) << row.name;
            }
        }
    }
}

TEST(IWindowDefaults, FreshWindowHasTheDocumentedParameters)
{
    IWindow window;
    const WindowParams& p = window.params();
    EXPECT_EQ(p.caption, "Tesk");
    EXPECT_EQ(p.icon, nullptr);
    EXPECT_EQ(p.menu, nullptr);
    EXPECT_EQ(p.accelerators, nullptr);
    EXPECT_EQ(p.style, DWORD{WS_VISIBLE | WS_CAPTION | WS_SYSMENU});
    EXPECT_EQ(p.exStyle, DWORD{0});
    EXPECT_EQ(p.x, CW_USEDEFAULT);
    EXPECT_EQ(p.y, CW_USEDEFAULT);
    EXPECT_EQ(p.clientWidth, 240);
    EXPECT_EQ(p.clientHeight, 240);
    // There is no handle before the window has been created.
    EXPECT_EQ(window.getHandle(), nullptr);
    // True is the quiet answer: the message loop sends its idle message when onIdle says false.
    EXPECT_TRUE(window.onIdle());
}

TEST(WindowRect, BothSizesZeroLeaveTheSizeToTheSystem)
{
    struct Row {
        const char* name;
        int32_t width;
        int32_t height;
        bool systemSize;
    };
    // Only the pair 0, 0 leaves the size open. A single zero is a real size and gets a frame
    // around it like any other.
    const Row rows[] = {
        {"both zero", 0, 0, true},
        {"width zero only", 0, 50, false},
        {"height zero only", 50, 0, false},
        {"neither zero", 50, 50, false},
    };
    for (const Row& row : rows) {
        IWindow window;
        window.setup("x", row.width, row.height);
        const RECT rect = window.windowRect();
        if (row.systemSize) {
            EXPECT_EQ(rect.left, 0) << row.name;
            EXPECT_EQ(rect.top, 0) << row.name;
            EXPECT_EQ(rect.right, CW_USEDEFAULT) << row.name;
            EXPECT_EQ(rect.bottom, CW_USEDEFAULT) << row.name;
            // CW_USEDEFAULT is a marker and not a length, so the frame arithmetic below would mean
            // nothing for this row.
            continue;
        }
        // The client area starts at 0, 0 and the frame grows outwards from it, so left and top can
        // become negative. That is why all four edges are compared and not just the size.
        RECT adjusted{0, 0, row.width, row.height};
        AdjustWindowRectEx(&adjusted, window.params().style, FALSE, 0);
        EXPECT_EQ(rect.left, adjusted.left) << row.name;
        EXPECT_EQ(rect.top, adjusted.top) << row.name;
        EXPECT_EQ(rect.right, adjusted.right) << row.name;
        EXPECT_EQ(rect.bottom, adjusted.bottom) << row.name;
        // The default style has a caption, so the frame always adds to the height.
        EXPECT_GT(rect.bottom - rect.top, row.height) << row.name;
    }
}

TEST(WindowRect, MenuAddsAMenuBar)
{
    IWindow plain;
    IWindow withMenu;
    // Any handle that is not null will do, since only the presence of a menu matters for the
    // rectangle; no menu is ever shown.
    withMenu.params().menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(1));
    const RECT a = plain.windowRect();
    const RECT b = withMenu.windowRect();
    // A menu bar takes its room from the height alone, so the widths must agree.
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_GT(b.bottom - b.top, a.bottom - a.top);

    // 240 by 240 is the default client size, which neither window changes here.
    RECT expected{0, 0, 240, 240};
    AdjustWindowRectEx(&expected, withMenu.params().style, TRUE, 0);
    EXPECT_EQ(b.bottom - b.top, expected.bottom - expected.top);
}

} // namespace
} // namespace numora
