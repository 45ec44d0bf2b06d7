// Window creation, destruction, frames and placement of the Win32 subset.
#include "recorder.h"

#include <functional>

namespace numora::test {
namespace {

using WindowTest = PlatformTest;

// Messages are looked up by the handle that CreateWindowExA returned, so the match also proves
// that the window procedure already got this same handle while the call was still running.
TEST_F(WindowTest, CreationSendsNcCreateThenCreateWithTheHandleBeforeReturning)
{
    // Only the address matters: it goes in as the last argument and has to come out unchanged in
    // both creation messages.
    int marker = 0;
    HWND window = CreateWindowExA(0, "Recorder", "numora", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, &marker);
    ASSERT_EQ(messagesOf(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    for (const Received& r : received()) {
        EXPECT_EQ(r.createParams, &marker) << r.message;
        EXPECT_EQ(r.name, "numora") << r.message;
    }
}

TEST_F(WindowTest, CreateAnsweringMinusOneDestroysTheWindow)
{
    createAnswer() = -1;
    EXPECT_EQ(CreateWindowExA(0, "Recorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    ASSERT_FALSE(received().empty());
    // The failed call returned null, so the handle can only come from the first recorded message;
    // the assertion before it keeps front() off an empty list.
    HWND gone = received().front().window;
    EXPECT_EQ(messagesOf(gone),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // The handle must be dead as well, not just have received its destroy messages.
    RECT r;
    EXPECT_FALSE(GetClientRect(gone, &r));
}

TEST_F(WindowTest, DestroyWindowSendsDestroyAndDropsItsQueuedMessages)
{
    HWND window = makeWindow();
    PostMessageA(window, WM_USER, 0, 0);
    // Drops the creation messages, so the comparison below sees only what DestroyWindow itself
    // sends.
    received().clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(messagesOf(window), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    // The WM_USER posted before the destruction would turn up here if the queue still held it.
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(WindowTest, AdjustWindowRectExAddsTheFrameOfEachStyle)
{
    struct Row {
        const char* name;
        DWORD style;
        BOOL menu;
        DWORD exStyle;
        RECT expected; // for the client rectangle (0, 0, 128, 88)
    };
    // Per side, a plain border takes 1 pixel, a caption's frame 3, a sizing frame 4, and a client
    // edge 2 more on top of the border. The caption and the menu bar add 19 each at the top only:
    // 3 + 19 = 22 for a caption, 22 + 19 = 41 with a menu.
    const Row rows[] = {
        {"popup", WS_POPUP, FALSE, 0, {0, 0, 128, 88}},
        {"popup with border", WS_POPUP | WS_VISIBLE | WS_BORDER, FALSE, 0, {-1, -1, 129, 89}},
        {"caption", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, FALSE, 0, {-3, -22, 131, 91}},
        {"caption and menu", WS_CAPTION, TRUE, 0, {-3, -41, 131, 91}},
        {"overlapped window", WS_OVERLAPPEDWINDOW, FALSE, 0, {-4, -23, 132, 92}},
        {"client edge", WS_POPUP | WS_BORDER, FALSE, WS_EX_CLIENTEDGE, {-3, -3, 131, 91}},
    };
    for (const Row& row : rows) {
        RECT r{0, 0, 128, 88};
        ASSERT_TRUE(AdjustWindowRectEx(&r, row.style, row.menu, row.exStyle)) << row.name;
        // RECT has no comparison of its own; as vectors the four edges are compared at once and
        // printed on failure.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{row.expected.left, row.expected.top, row.expected.right,
                                     row.expected.bottom}))
            << row.name;
    }
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_BORDER, FALSE, 0));
}

// The window is 130 by 90 at (10, 20). Its 1 pixel border leaves a client area of 128 by 88 that
// starts at (11, 21) on the screen, while GetClientRect counts from the client area's own corner.
TEST_F(WindowTest, ClientAreaLiesInsideTheBorderOnScreen)
{
    HWND window = makeWindow();
    RECT client, outer;
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ((std::vector<LONG>{client.left, client.top, client.right, client.bottom}),
              (std::vector<LONG>{0, 0, 128, 88}));
    EXPECT_EQ((std::vector<LONG>{outer.left, outer.top, outer.right, outer.bottom}),
              (std::vector<LONG>{10, 20, 140, 110}));
    POINT p{0, 0};
    ASSERT_TRUE(ClientToScreen(window, &p));
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);
    ASSERT_TRUE(ScreenToClient(window, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // The desktop's own view must agree with what ClientToScreen gave.
    platform::ScreenRect shown = desk->clientArea(window);
    EXPECT_EQ((std::vector<int32_t>{shown.x, shown.y, shown.width, shown.height}),
              (std::vector<int32_t>{11, 21, 128, 88}));
}

TEST_F(WindowTest, DefaultPositionOfAPopupIsTheOrigin)
{
    // CW_USEDEFAULT is a marker and not a coordinate; taken literally, it would put the window at
    // the smallest int.
    HWND window = CreateWindowExA(0, "Recorder", "", WS_POPUP | WS_BORDER, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 130, 90, nullptr, nullptr, nullptr, nullptr);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
}

TEST_F(WindowTest, MoveWindowKeepsTheSizeAndSetWindowPosMakesTopmost)
{
    HWND window = makeWindow();
    // The position is that of the outer frame, so the client area lands one border pixel further
    // in: -50 becomes -49 and 300 becomes 301. Negative positions are valid and not clamped.
    ASSERT_TRUE(MoveWindow(window, -50, 300, 130, 90, TRUE));
    EXPECT_EQ(desk->clientArea(window).x, -49);
    EXPECT_EQ(desk->clientArea(window).y, 301);
    EXPECT_FALSE(desk->isTopmost(window));
    // The zeros for position and size are ignored because of the two flags; the client area's x is
    // checked again afterwards to show that the window stayed put.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_TRUE(desk->isTopmost(window));
    EXPECT_EQ(desk->clientArea(window).x, -49);
}

// Two kinds of bad handle go through the same calls: a number that was never given out and the
// handle of a destroyed window. Both are also passed off as device contexts, objects and memory
// blocks, which have to be refused too.
TEST_F(WindowTest, InvalidHandlesAreRefused)
{
    HWND stale = makeWindow();
    DestroyWindow(stale);
    // A valid device context, so that where it is paired with a bad handle, the refusal can only
    // be due to the other argument.
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP noBitmap = reinterpret_cast<HBITMAP>(stale);
    for (HWND bad : {reinterpret_cast<HWND>(0x1234), stale}) {
        RECT r{};
        POINT p{};
        PAINTSTRUCT ps{};
        auto badDC = reinterpret_cast<HDC>(bad);
        struct Row {
            const char* call;
            std::function<bool()> refused;
        };
        // Each call reports failure in its own way, so each row reduces it to a bool. GlobalFree
        // hands the handle back when it fails, and SetCapture returns null also when nothing held
        // the capture before, hence the extra look at GetCapture.
        const Row rows[] = {
            {"DestroyWindow", [&] { return !DestroyWindow(bad); }},
            {"SendMessageA", [&] { return SendMessageA(bad, WM_USER + 7, 0, 0) == 0; }},
            {"PostMessageA", [&] { return !PostMessageA(bad, WM_USER, 0, 0); }},
            {"GetClientRect", [&] { return !GetClientRect(bad, &r); }},
            {"ClientToScreen", [&] { return !ClientToScreen(bad, &p); }},
            {"MoveWindow", [&] { return !MoveWindow(bad, 0, 0, 1, 1, TRUE); }},
            {"SetWindowPos", [&] { return !SetWindowPos(bad, HWND_TOPMOST, 0, 0, 0, 0, 3); }},
            {"InvalidateRect", [&] { return !InvalidateRect(bad, nullptr, TRUE); }},
            {"BeginPaint", [&] { return BeginPaint(bad, &ps) == nullptr; }},
            {"GetDC", [&] { return GetDC(bad) == nullptr; }},
            {"SetCapture", [&] { return SetCapture(bad) == nullptr && !GetCapture(); }},
            {"SetClipboardViewer", [&] { return SetClipboardViewer(bad) == nullptr; }},
            {"OpenClipboard", [&] { return !OpenClipboard(bad); }},
            {"SelectObject", [&] { return SelectObject(memory, noBitmap) == nullptr; }},
            {"SelectObject into", [&] { return SelectObject(badDC, nullptr) == nullptr; }},
            {"BitBlt", [&] { return !BitBlt(badDC, 0, 0, 1, 1, memory, 0, 0, SRCCOPY); }},
            {"DeleteDC", [&] { return !DeleteDC(badDC); }},
            {"DeleteObject", [&] { return !DeleteObject(bad); }},
            {"GlobalLock", [&] { return GlobalLock(bad) == nullptr; }},
            {"GlobalSize", [&] { return GlobalSize(bad) == 0; }},
            {"GlobalFree", [&] { return GlobalFree(bad) == bad; }},
        };
        for (const Row& row : rows)
            EXPECT_TRUE(row.refused()) << row.call << " with " << bad;
    }
    // The refused calls must not have left a message in the queue either.
    EXPECT_TRUE(drain().empty());
}

} // namespace
} // namespace numora::test
