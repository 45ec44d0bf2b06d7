// The application's single main window: clipboard in, evaluated line out, mouse to copy a
// line back, drag the window or quit.
#pragma once

#include "app/screen.h"
#include "expression/expression_real.h"
#include "framework/window.h"
#include "util_win/clipboard.h"

#include <cstdint>
#include <memory>

namespace numora {

constexpr int32_t screenColumns = 20;
constexpr int32_t screenRows = 10;
constexpr int32_t screenMargin = 4; // the image sits at (4, 4) of the client area

// The text row under a client y coordinate; y 0 ... 3 gives -1.
constexpr int32_t hoverRow(int32_t y) { return (y - screenMargin) >> 3; }

class TMainWindow : public IMainWindow {};

class MainApp : public TMainWindow {
public:
    MainApp();

    void initialize(const Arguments& args) override;
    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void onExit() override;
    virtual void onClipboardChange();
    virtual void renderScreen();

private:
    void paint();
    void pointerMove(int32_t pointX, int32_t pointY);
    void copyRow(int32_t pointY);

    std::unique_ptr<CClipboardViewer> viewer;
    std::unique_ptr<CExpressionReal> engine;
    std::unique_ptr<Screen> screen;
    bool ignoreClipboard = false;
    int32_t pointerX = 0;
    int32_t pointerY = 0; // 0 again once the pointer has left the client area
};

} // namespace numora
