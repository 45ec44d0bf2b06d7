// A window class for the platform tests that records every message its windows receive.
#pragma once

#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numora::test {

using headless::Button;

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const void* createParams; // WM_NCCREATE and WM_CREATE: what CREATESTRUCTA carried
    std::string name;
};

inline std::vector<Received>& received()
{
    static std::vector<Received> log;
    return log;
}

// WM_CREATE's answer, so a test can refuse creation.
inline LRESULT& createAnswer()
{
    static LRESULT answer = 0;
    return answer;
}

inline LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Received r{window, message, wParam, lParam, nullptr, {}};
    if (message == WM_NCCREATE || message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        r.createParams = create->lpCreateParams;
        r.name = create->lpszName;
    }
    received().push_back(r);
    if (message == WM_CREATE)
        return createAnswer();
    if (message == WM_USER + 7)
        return 42; // a recognisable answer for SendMessageA
    return DefWindowProcA(window, message, wParam, lParam);
}

inline std::vector<UINT> messagesOf(HWND window)
{
    std::vector<UINT> out;
    for (const Received& r : received())
        if (r.window == window)
            out.push_back(r.message);
    return out;
}

// A fresh subset on a fresh headless desktop for every test, with the class registered.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk = &headless::reset();
        received().clear();
        createAnswer() = 0;
        WNDCLASSA c{};
        c.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = recordingProc;
        c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        c.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClassA(&c), 0);
    }

    // A 128 × 88 client area inside a one-pixel border, outer top-left at (10, 20).
    HWND makeWindow(DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER)
    {
        HWND window = CreateWindowExA(0, "Recorder", "test", style, 10, 20, 130, 90, nullptr,
                                      nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    // Takes every message the queue gives, dispatching each, and returns their numbers.
    static std::vector<UINT> drain()
    {
        std::vector<UINT> out;
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(msg.message);
            DispatchMessageA(&msg);
        }
        return out;
    }

    headless::HeadlessDesktop* desk = nullptr;
};

} // namespace numora::test
