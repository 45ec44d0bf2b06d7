// The error box: a small window that shows the text until the user clicks it or presses
// Enter or Escape. The text also goes to standard error, where it survives the box.
#include "platform/x11/xdesktop.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace numora::platform::x11 {

namespace {

constexpr std::size_t wrapColumns = 72;
constexpr std::size_t maxLines = 40;
constexpr int margin = 12;
constexpr int minWidth = 200;

std::vector<std::string> boxLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
        if (lines.size() < maxLines)
            lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            flush();
            continue;
        }
        if (line.size() == wrapColumns)
            flush();
        line.push_back(c);
    }
    if (!line.empty() || lines.empty())
        flush();
    return lines;
}

} // namespace

void XDesktop::showError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "numora: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);

    Display* d = display_.get();
    FontPtr font(XLoadQueryFont(d, "fixed"), FontFreer{d});
    const std::vector<std::string> lines = boxLines(text);
    const int lineHeight = font ? font->ascent + font->descent : 13;
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, font ? XTextWidth(font.get(), line.data(),
                                                          static_cast<int>(line.size()))
                                             : static_cast<int>(line.size()) * 6);
    const int screenWidth = DisplayWidth(d, screen_);
    const int screenHeight = DisplayHeight(d, screen_);
    const int width = std::clamp(textWidth + 2 * margin, minWidth, std::max(minWidth, screenWidth));
    const int height = static_cast<int>(lines.size()) * lineHeight + 2 * margin;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixelValue(0xF0F0F0);
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.event_mask =
        ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    WindowPtr box(Xid(XCreateWindow(d, root_, std::max(0, (screenWidth - width) / 2),
                                    std::max(0, (screenHeight - height) / 3),
                                    static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                    depth_, InputOutput, visual_,
                                    CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                                    &attributes)),
                  WindowDestroyer{d});
    if (!box)
        return;
    const Window window = box.get().id;
    setTitle(window, caption);
    setClass(window, "NumoraError");
    Atom protocols[] = {atoms_.wmDeleteWindow};
    XSetWMProtocols(d, window, protocols, 1);
    XChangeProperty(d, window, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_.netWmWindowTypeDialog), 1);
    XChangeProperty(d, window, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_.netWmStateAbove), 1);
    XMemory<XSizeHints> size(XAllocSizeHints());
    if (size) {
        size->flags = PMinSize | PMaxSize;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
        XSetWMNormalHints(d, window, size.get());
    }
    XMemory<XWMHints> hints(XAllocWMHints());
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(d, window, hints.get());
    }
    XGCValues values{};
    unsigned long mask = GCForeground | GCBackground;
    values.foreground = pixelValue(0x000000);
    values.background = pixelValue(0xF0F0F0);
    if (font) {
        values.font = font->fid;
        mask |= GCFont;
    }
    GcPtr gc(XCreateGC(d, window, mask, &values), GcFreer{d});
    XMapRaised(d, window);

    bool pressed = false;
    KeySym keyDown = NoSymbol;
    for (bool open = true; open;) {
        XEvent event;
        if (!awaitEvent(
                event, [&](const XEvent& e) { return e.xany.window == window; },
                Clock::now() + std::chrono::hours(1)))
            continue;
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0 && font) {
                int y = margin + font->ascent;
                for (const std::string& line : lines) {
                    XDrawString(d, window, gc.get(), margin, y, line.data(),
                                static_cast<int>(line.size()));
                    y += lineHeight;
                }
            }
            break;
        case MapNotify:
            // Enter and Escape need the keyboard; a click works without it.
            XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
            break;
        case ButtonPress:
            pressed = true;
            break;
        case ButtonRelease:
            open = !pressed;
            break;
        // Keys act when they go up, as the click does, so that nothing of the key is
        // left for whatever window lies below.
        case KeyPress: {
            KeySym key = XLookupKeysym(&event.xkey, 0);
            keyDown = key == XK_Return || key == XK_KP_Enter || key == XK_Escape ? key : NoSymbol;
            break;
        }
        case KeyRelease:
            open = keyDown == NoSymbol || XLookupKeysym(&event.xkey, 0) != keyDown;
            break;
        case ClientMessage:
            open = !(event.xclient.message_type == atoms_.wmProtocols &&
                     event.xclient.format == 32 &&
                     static_cast<Atom>(event.xclient.data.l[0]) == atoms_.wmDeleteWindow);
            break;
        case DestroyNotify:
            box.release(); // gone already
            open = false;
            break;
        default:
            break;
        }
    }
    gc.reset();
    box.reset();
    XFlush(d);
}

} // namespace numora::platform::x11
