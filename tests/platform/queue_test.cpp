// The message queue: Win32's order, sent messages, and mouse input.
#include "recorder.h"

#include <stdexcept>

namespace numora::test {
namespace {

using QueueTest = PlatformTest;

// These tests check which message the queue hands out next and what it carries. Posted messages,
// pointer input from desk, paints and the quit request meet in PeekMessageA, while SendMessageA
// goes straight to the window procedure. Calling drain() after makeWindow() gets the first paint
// out of the way, and received() shows what the procedure saw, including messages that never were
// in the queue.
TEST_F(QueueTest, PostedThenInputThenPaintThenQuit)
{
    HWND window = makeWindow();
    drain(); // the first paint
    // The four kinds are requested in the reverse of the expected order, so arrival order alone
    // cannot produce the result.
    PostQuitMessage(3);
    InvalidateRect(window, nullptr, FALSE);
    desk->movePointerTo(window, 5, 5);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(window, WM_USER + 2, 0, 0);

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1) << "PM_NOREMOVE takes the first without removing it";
    std::vector<UINT> order;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 3u);
        }
        // WM_PAINT comes back until the window is validated; without dispatching it the loop would
        // never get to WM_QUIT.
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_PAINT, WM_QUIT}));
}

TEST_F(QueueTest, PaintRepeatsUntilValidatedAndQuitEndsGetMessage)
{
    HWND window = makeWindow();
    EXPECT_EQ(drain(), (std::vector<UINT>{WM_PAINT}));
    // The log also holds the messages of creation, so only its end is compared. WM_ERASEBKGND is
    // missing from drain()'s list because it is sent, not queued.
    std::vector<UINT> seen = messagesOf(window);
    EXPECT_EQ(std::vector<UINT>(seen.end() - 2, seen.end()),
              (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}))
        << "erased inside the paint";
    EXPECT_TRUE(drain().empty()) << "DefWindowProcA validated the window";
    PostQuitMessage(0);
    MSG msg{};
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(QueueTest, SendMessageCallsTheWindowProcedureDirectly)
{
    HWND window = makeWindow();
    drain();
    // Creation and the first paint are in the log already; clearing it makes the count of one
    // below meaningful.
    received().clear();
    EXPECT_EQ(SendMessageA(window, WM_USER + 7, 1, 2), 42);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].wParam, 1u);
    EXPECT_EQ(received()[0].lParam, 2);
    EXPECT_TRUE(drain().empty());
}

TEST_F(QueueTest, MouseMessagesCarryClientCoordinatesAsSigned16BitWords)
{
    HWND window = makeWindow(); // client origin on screen: (11, 21)
    drain();
    struct Row {
        const char* name;
        bool capture;
        int32_t screenX, screenY;
        bool delivered;
        int expectedX, expectedY;
    };
    // Client coordinates are the screen position minus (11, 21): 8 - 11 = -3 and -100 - 21 = -121.
    // Only 16 bits fit in each half of lParam, so 70000 arrives as 4464.
    const Row rows[] = {
        {"inside", false, 11 + 5, 21 + 7, true, 5, 7},
        {"last client pixel", false, 11 + 127, 21 + 87, true, 127, 87},
        {"on the border", false, 10, 20, false, 0, 0},
        {"outside", false, 500, 500, false, 0, 0},
        {"captured, left of the window", true, 8, 30, true, -3, 9},
        {"captured, above", true, 11, -100, true, 0, -121},
        {"captured, beyond 16 bits", true, 11 + 70000, 21, true, 70000 - 65536, 0},
    };
    for (const Row& row : rows) {
        // With capture the window gets pointer messages from anywhere on the screen; without it,
        // only from its client area.
        if (row.capture)
            SetCapture(window);
        else
            ReleaseCapture();
        drain();
        desk->movePointer(row.screenX, row.screenY);
        desk->press(Button::left);
        MSG move{}, press{};
        bool gotMove = PeekMessageA(&move, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        bool gotPress = PeekMessageA(&press, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
        EXPECT_EQ(gotMove, row.delivered) << row.name;
        EXPECT_EQ(gotPress, row.delivered) << row.name;
        if (gotMove && gotPress) {
            EXPECT_EQ(GET_X_LPARAM(move.lParam), row.expectedX) << row.name;
            EXPECT_EQ(GET_Y_LPARAM(move.lParam), row.expectedY) << row.name;
            EXPECT_EQ(press.lParam, move.lParam) << row.name;
            EXPECT_EQ(press.wParam, MK_LBUTTON) << row.name;
        }
        // The button goes up and the queue is emptied, so the next row's press is a new one.
        desk->release(Button::left);
        drain();
    }
}

TEST_F(QueueTest, MovesAreCoalescedButButtonsKeepTheirPlace)
{
    HWND window = makeWindow();
    drain();
    desk->movePointerTo(window, 1, 1);
    desk->movePointerTo(window, 2, 2);
    desk->press(Button::right);
    desk->movePointerTo(window, 3, 3);
    desk->release(Button::right);
    // The first two moves merge into one because nothing lies between them. The third stays behind
    // the press, so the order of move and button is kept.
    EXPECT_EQ(drain(), (std::vector<UINT>{WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONUP}));
}

TEST_F(QueueTest, WaitingWithNothingToComeOutsideASessionFailsInsteadOfHanging)
{
    makeWindow();
    drain();
    EXPECT_THROW(WaitMessage(), std::logic_error);
    // With no window the message goes to the thread's queue, which is enough to end the wait.
    PostMessageA(nullptr, WM_USER, 0, 0);
    EXPECT_TRUE(WaitMessage()) << "a waiting message returns at once";
}

TEST_F(QueueTest, MessageBoxGoesToTheDesktopAndAnswersOk)
{
    // The box needs no user: the call returns at once and the desktop keeps its caption and text
    // for the checks.
    EXPECT_EQ(MessageBoxA(nullptr, "Fail to create window", "Error", MB_ICONEXCLAMATION), IDOK);
    ASSERT_EQ(desk->messageBoxes().size(), 1u);
    EXPECT_EQ(desk->messageBoxes()[0].caption, "Error");
    EXPECT_EQ(desk->messageBoxes()[0].text, "Fail to create window");
}

} // namespace
} // namespace numora::test
