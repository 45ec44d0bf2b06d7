// Running a real message loop on the headless desktop.
#include "recorder.h"
#include "support/session.h"

#include <stdexcept>

namespace numora::test {
namespace {

using SessionTest = PlatformTest;

// These tests run a small window program in a headless::Session and act on it through the desktop
// while it waits. The session starts program(), which empties its queue and then waits; the test
// moves, clicks, closes or posts, and runUntilIdle() lets the program continue. It returns true
// when the program waits again and false when it has ended, after which exitCode() can be read.
int clicks = 0;

LRESULT CALLBACK programProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONUP:
        ++clicks;
        return 0;
    case WM_RBUTTONUP:
        PostQuitMessage(0);
        return 0;
    case WM_USER:
        // Leaves through DispatchMessageA and program(), and comes out of runUntilIdle() in the
        // test.
        throw std::runtime_error("handler failed");
    case WM_DESTROY:
        // Differs from the right button's 0, so the exit code tells which way the program ended.
        PostQuitMessage(5);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The shape of the program's loop: drain, then wait.
int program()
{
    WNDCLASSA c{};
    c.lpfnWndProc = programProc;
    c.lpszClassName = "Program";
    c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    RegisterClassA(&c);
    CreateWindowExA(0, "Program", "numora", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 130, 90,
                    nullptr, nullptr, nullptr, nullptr);
    for (;;) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            DispatchMessageA(&msg);
        }
        // Reached only once the queue is empty; here the test gets its turn.
        WaitMessage();
    }
}

TEST_F(SessionTest, TheTestActsWhileTheProgramWaitsAndSeesItEnd)
{
    clicks = 0;
    headless::Session session(program);
    ASSERT_FALSE(session.finished());
    HWND window = desk->findWindow("Program");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(desk->clientPixels(window).at(0, 0), 0xFFFFFFu) << "painted before waiting";
    desk->movePointerTo(window, 5, 5);
    desk->click(Button::left);
    EXPECT_TRUE(session.runUntilIdle());
    EXPECT_EQ(clicks, 1);
    // There is no exit code while the program still waits.
    EXPECT_THROW(session.exitCode(), std::logic_error);
    desk->click(Button::right);
    EXPECT_FALSE(session.runUntilIdle());
    EXPECT_EQ(session.exitCode(), 0);
}

TEST_F(SessionTest, ClosingTheWindowEndsTheProgram)
{
    headless::Session session(program);
    // The close request falls to DefWindowProcA, which destroys the window; WM_DESTROY then posts
    // the 5.
    desk->closeWindow(desk->findWindow("Program"));
    EXPECT_FALSE(session.runUntilIdle());
    EXPECT_EQ(session.exitCode(), 5);
}

TEST_F(SessionTest, AnErrorThatEscapesTheProgramReachesTheTest)
{
    headless::Session session(program);
    PostMessageA(desk->findWindow("Program"), WM_USER, 0, 0);
    EXPECT_THROW(session.runUntilIdle(), std::runtime_error);
    EXPECT_TRUE(session.finished());
    EXPECT_THROW(headless::Session{program}, std::logic_error) << "no window class twice";
}

TEST_F(SessionTest, ResetIsRefusedWhileAProgramRuns)
{
    headless::Session session(program);
    EXPECT_THROW(headless::reset(), std::logic_error);
}

} // namespace
} // namespace numora::test
