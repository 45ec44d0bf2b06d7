// The native error box's picture (wldesktop.cpp shows it as a layer surface): its caption
// in a band along the top, the text wrapped as the X11 box wraps it, and an OK button, in
// logical pixels, drawn with the program's glyphs built in (wlglyphs.h), since the font
// file may be the very thing that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace numora::platform::wayland {

struct ErrorBox {
    std::string caption;
    std::vector<std::string> lines;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t buttonX = 0; // the OK button
    std::int32_t buttonY = 0;
    std::int32_t buttonWidth = 0;
    std::int32_t buttonHeight = 0;

    bool onButton(std::int32_t x, std::int32_t y) const
    {
        return x >= buttonX && x < buttonX + buttonWidth && y >= buttonY &&
               y < buttonY + buttonHeight;
    }
};

// The box for text under caption; at most 40 lines, each at most about 480 pixels wide.
ErrorBox layOutErrorBox(const std::string& caption, const std::string& text);
// Its pixels, width × height, 0x00RRGGBB rows top down; held: the button is pressed.
std::vector<std::uint32_t> drawErrorBox(const ErrorBox& box, bool held);

// Whether releasing the key of this Linux input code (linux/input-event-codes.h) answers
// the box, as a message box's default button takes Return and Space, and Escape closes it.
bool keyAnswersErrorBox(std::uint32_t key);

} // namespace numora::platform::wayland
