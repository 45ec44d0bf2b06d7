// The error box: an owner-less window that shows the text, wrapped at word boundaries,
// above an OK button, and stays above other windows until the user dismisses it with the
// button, with Enter, Space or Escape, or by closing it from the window manager. The text
// also goes to standard error, where it survives the box.
#include "platform/x11/displaydesktop.h"
#include "platform/x11/xdesktop.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace numora::platform::x11 {

namespace {

constexpr std::size_t maxLines = 40;
using namespace errorbox;
constexpr auto raisePause = std::chrono::milliseconds(100);

bool isAnswerKey(KeySym key)
{
    return key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape;
}

} // namespace

std::vector<std::string> wrapText(const std::string& text, int maxWidth,
                                  const std::function<int(std::string_view)>& width)
{
    std::vector<std::string> lines;
    auto push = [&](std::string line) {
        if (lines.size() < maxLines)
            lines.push_back(std::move(line));
    };
    // Once maxLines are full nothing more is measured: the rest would be dropped.
    // A word wider than a line alone is broken where it must be: after the last "/" that
    // fits when that keeps at least half the line (a path breaks between folders), else
    // after as many bytes as fit, at least one, so that every piece makes progress.
    auto breakWord = [&](std::string& word) {
        while (word.size() > 1 && lines.size() < maxLines && width(word) > maxWidth) {
            std::size_t fits = 1;
            while (fits < word.size() && width(std::string_view(word).substr(0, fits + 1)) <= maxWidth)
                ++fits;
            const std::size_t slash = word.rfind('/', fits - 1);
            if (slash != std::string::npos && slash + 1 < fits && 2 * (slash + 1) >= fits)
                fits = slash + 1;
            push(word.substr(0, fits));
            word.erase(0, fits);
        }
    };
    std::size_t start = 0;
    while (start <= text.size() && lines.size() < maxLines) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view paragraph(text.data() + start, end - start);
        std::string line;
        bool first = true;
        std::size_t at = 0;
        while (at <= paragraph.size() && lines.size() < maxLines) {
            std::size_t space = paragraph.find(' ', at);
            if (space == std::string_view::npos)
                space = paragraph.size();
            std::string word(paragraph.substr(at, space - at));
            at = space + 1;
            const std::string candidate = first ? word : line + " " + word;
            first = false;
            if (width(candidate) <= maxWidth) {
                line = candidate;
                continue;
            }
            if (!line.empty())
                push(line);
            breakWord(word);
            line = word;
        }
        push(line);
        if (end == text.size())
            break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (start == text.size())
            break; // a final line break opens no empty line
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// Where everything of the box goes, in pixels: the text's lines as the font measures
// them, and the box's size around them and the button.
struct ErrorBoxLayout {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
    int ascent = 10;     // of the font, or of the 6 x 13 cells guessed without one
    int lineHeight = 13;
};

namespace {

int textWidth(const XFontStruct* font, std::string_view s)
{
    return font ? XTextWidth(const_cast<XFontStruct*>(font), s.data(), static_cast<int>(s.size()))
                : static_cast<int>(s.size()) * 6;
}

ErrorBoxLayout layOut(const std::string& text, const XFontStruct* font, int screenWidth)
{
    ErrorBoxLayout l;
    const int wrapWidth = std::clamp(screenWidth - 2 * margin - 40, buttonWidth, maxTextWidth);
    l.lines = wrapText(text, wrapWidth, [font](std::string_view s) { return textWidth(font, s); });
    if (font) {
        l.ascent = font->ascent;
        l.lineHeight = font->ascent + font->descent;
    }
    int widest = 0;
    for (const std::string& line : l.lines)
        widest = std::max(widest, textWidth(font, line));
    l.width = std::max(widest + 2 * margin, minWidth);
    const int textHeight = static_cast<int>(l.lines.size()) * l.lineHeight;
    l.height = margin + textHeight + margin + buttonHeight + margin;
    return l;
}

} // namespace

// The box's windows, and how it draws and answers the user.
struct ErrorBox {
    Display* display = nullptr;
    ErrorBoxLayout layout;
    const XFontStruct* font = nullptr;
    WindowPtr box;
    Window button = 0; // a window of its own inside the box: it hears its own clicks
    GcPtr gc;
    struct Pixels {
        unsigned long face, text, button, held, edge, heldEdge;
    } pixels{};
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    bool held = false;             // the button is down over the OK button
    KeySym keyDown = NoSymbol;     // an answer key that went down in the box
    Clock::time_point lastRaise = Clock::now() - raisePause;

    Window window() const { return box.get().id; }

    void drawText()
    {
        if (!font)
            return;
        XSetForeground(display, gc.get(), pixels.text);
        int y = margin + layout.ascent;
        for (const std::string& line : layout.lines) {
            XDrawString(display, window(), gc.get(), margin, y, line.data(),
                        static_cast<int>(line.size()));
            y += layout.lineHeight;
        }
    }

    void drawButton()
    {
        XSetForeground(display, gc.get(), held ? pixels.held : pixels.button);
        XFillRectangle(display, button, gc.get(), 0, 0, buttonWidth, buttonHeight);
        XSetForeground(display, gc.get(), held ? pixels.heldEdge : pixels.edge);
        XDrawRectangle(display, button, gc.get(), 0, 0, buttonWidth - 1, buttonHeight - 1);
        XSetForeground(display, gc.get(), pixels.text);
        if (font) {
            const char label[] = "OK";
            XDrawString(display, button, gc.get(), (buttonWidth - textWidth(font, label)) / 2,
                        (buttonHeight - layout.lineHeight) / 2 + layout.ascent, label, 2);
        }
    }

    // Handles one event of the box's or its button's; false once the user has answered
    // (or the box is gone).
    bool handle(const XEvent& event)
    {
        const bool onButton = event.xany.window == button;
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                if (onButton)
                    drawButton();
                else
                    drawText();
            }
            return true;
        case MapNotify:
            // Enter, Space and Escape need the keyboard; the button works without it.
            if (!onButton)
                XSetInputFocus(display, window(), RevertToPointerRoot, CurrentTime);
            return true;
        case VisibilityNotify:
            // Another window came over the box: the box goes back on top, but never in a
            // tight loop against a window that does the same.
            if (!onButton && event.xvisibility.state != VisibilityUnobscured &&
                Clock::now() - lastRaise >= raisePause) {
                lastRaise = Clock::now();
                XRaiseWindow(display, window());
            }
            return true;
        case ButtonPress:
            if (onButton && event.xbutton.button == Button1) {
                held = true;
                drawButton();
            }
            return true;
        case ButtonRelease:
            if (onButton && event.xbutton.button == Button1 && held) {
                held = false;
                // Released over the button: OK. Released elsewhere: the user changed
                // their mind.
                if (event.xbutton.x >= 0 && event.xbutton.y >= 0 &&
                    event.xbutton.x < buttonWidth && event.xbutton.y < buttonHeight)
                    return false;
                drawButton();
            }
            return true;
        // Keys act when they go up, as the button does, so that nothing of the key is
        // left for whatever window lies below.
        case KeyPress: {
            const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
            keyDown = isAnswerKey(key) ? key : NoSymbol;
            return true;
        }
        case KeyRelease:
            return keyDown == NoSymbol ||
                   XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) != keyDown;
        case ClientMessage:
            return !(event.xclient.message_type == wmProtocols && event.xclient.format == 32 &&
                     static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow);
        case DestroyNotify:
            if (onButton)
                return true;
            box.release(); // gone already
            return false;
        default:
            return true;
        }
    }
};

void XDesktop::showError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "numora: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);

    Display* d = display_.get();
    FontPtr font(XLoadQueryFont(d, "fixed"), FontFreer{d});
    ErrorBox box = openErrorBox(caption, layOut(text, font.get(), DisplayWidth(d, screen_)),
                                font.get());
    if (!box.box)
        return;
    // The modal loop: the box's own events until the user answers; every other event is
    // dispatched as usual meanwhile.
    const Window window = box.window();
    const Window button = box.button;
    for (bool open = true; open;) {
        XEvent event;
        if (awaitEvent(
                event,
                [&](const XEvent& e) { return e.xany.window == window || e.xany.window == button; },
                Clock::now() + std::chrono::hours(1)))
            open = box.handle(event);
    }
    box.gc.reset();
    box.box.reset(); // its button goes with it
    XFlush(d);
}

ErrorBox XDesktop::openErrorBox(const std::string& caption, ErrorBoxLayout layout,
                                const XFontStruct* font)
{
    Display* d = display_.get();
    ErrorBox b;
    b.display = d;
    b.font = font;
    b.layout = std::move(layout);
    b.pixels = {pixelValue(faceColour), pixelValue(textColour),     pixelValue(buttonColour),
                pixelValue(heldColour), pixelValue(edgeColour), pixelValue(heldEdgeColour)};
    b.wmProtocols = atoms_.wmProtocols;
    b.wmDeleteWindow = atoms_.wmDeleteWindow;
    const int width = b.layout.width;
    const int height = b.layout.height;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = b.pixels.face;
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                            VisibilityChangeMask;
    b.box = WindowPtr(Xid(XCreateWindow(d, root_, std::max(0, (DisplayWidth(d, screen_) - width) / 2),
                                        std::max(0, (DisplayHeight(d, screen_) - height) / 3),
                                        static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        0, depth_, InputOutput, visual_,
                                        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                                        &attributes)),
                      WindowDestroyer{d});
    if (!b.box)
        return b;
    const Window window = b.window();

    attributes.background_pixel = b.pixels.button;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    b.button = XCreateWindow(d, window, (width - buttonWidth) / 2, height - margin - buttonHeight,
                             buttonWidth, buttonHeight, 0, depth_, InputOutput, visual_,
                             CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XMapWindow(d, b.button);

    setTitle(window, caption);
    setClass(window, "NumoraError");
    Atom protocols[] = {atoms_.wmDeleteWindow};
    XSetWMProtocols(d, window, protocols, 1);
    XChangeProperty(d, window, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_.netWmWindowTypeDialog), 1);
    XChangeProperty(d, window, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_.netWmStateAbove), 1);
    setFixedSize(window, width, height);
    XMemory<XWMHints> hints(XAllocWMHints());
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(d, window, hints.get());
    }
    XGCValues values{};
    unsigned long mask = GCForeground | GCBackground;
    values.foreground = b.pixels.text;
    values.background = b.pixels.face;
    if (font) {
        values.font = font->fid;
        mask |= GCFont;
    }
    b.gc = GcPtr(XCreateGC(d, window, mask, &values), GcFreer{d});
    XMapRaised(d, window);
    return b;
}

} // namespace numora::platform::x11
