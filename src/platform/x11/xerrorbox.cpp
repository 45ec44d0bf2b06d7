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
constexpr int margin = 12;
constexpr int minWidth = 200;
constexpr int maxTextWidth = 480;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 23;
constexpr auto raisePause = std::chrono::milliseconds(100);

// The box's colours: the classic dialog face, black text, a grey button edge that turns
// dark while the button is held.
constexpr std::uint32_t faceColour = 0xF0F0F0;
constexpr std::uint32_t textColour = 0x000000;
constexpr std::uint32_t buttonColour = 0xE1E1E1;
constexpr std::uint32_t heldColour = 0xC4C4C4;
constexpr std::uint32_t edgeColour = 0x7A7A7A;
constexpr std::uint32_t heldEdgeColour = 0x000000;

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

void XDesktop::showError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "numora: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);

    Display* d = display_.get();
    FontPtr font(XLoadQueryFont(d, "fixed"), FontFreer{d});
    auto measure = [&](std::string_view s) {
        return font ? XTextWidth(font.get(), s.data(), static_cast<int>(s.size()))
                    : static_cast<int>(s.size()) * 6;
    };
    const int screenWidth = DisplayWidth(d, screen_);
    const int screenHeight = DisplayHeight(d, screen_);
    const int wrapWidth = std::clamp(screenWidth - 2 * margin - 40, buttonWidth, maxTextWidth);
    const std::vector<std::string> lines = wrapText(text, wrapWidth, measure);
    const int ascent = font ? font->ascent : 10;
    const int lineHeight = font ? font->ascent + font->descent : 13;
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, measure(line));
    const int width = std::max(textWidth + 2 * margin, minWidth);
    const int textHeight = static_cast<int>(lines.size()) * lineHeight;
    const int height = margin + textHeight + margin + buttonHeight + margin;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixelValue(faceColour);
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                            VisibilityChangeMask;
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

    // The OK button is a window of its own inside the box: it hears its own clicks.
    attributes.background_pixel = pixelValue(buttonColour);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    const Window button = XCreateWindow(
        d, window, (width - buttonWidth) / 2, height - margin - buttonHeight, buttonWidth,
        buttonHeight, 0, depth_, InputOutput, visual_,
        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XMapWindow(d, button);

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
    values.foreground = pixelValue(textColour);
    values.background = pixelValue(faceColour);
    if (font) {
        values.font = font->fid;
        mask |= GCFont;
    }
    GcPtr gc(XCreateGC(d, window, mask, &values), GcFreer{d});
    XMapRaised(d, window);

    bool held = false; // the button is down over the OK button
    auto drawButton = [&] {
        XSetForeground(d, gc.get(), pixelValue(held ? heldColour : buttonColour));
        XFillRectangle(d, button, gc.get(), 0, 0, buttonWidth, buttonHeight);
        XSetForeground(d, gc.get(), pixelValue(held ? heldEdgeColour : edgeColour));
        XDrawRectangle(d, button, gc.get(), 0, 0, buttonWidth - 1, buttonHeight - 1);
        XSetForeground(d, gc.get(), pixelValue(textColour));
        if (font) {
            const char label[] = "OK";
            const int labelWidth = measure(label);
            XDrawString(d, button, gc.get(), (buttonWidth - labelWidth) / 2,
                        (buttonHeight - lineHeight) / 2 + ascent, label, 2);
        }
    };

    KeySym keyDown = NoSymbol;
    auto lastRaise = Clock::now() - raisePause;
    for (bool open = true; open;) {
        XEvent event;
        if (!awaitEvent(
                event,
                [&](const XEvent& e) { return e.xany.window == window || e.xany.window == button; },
                Clock::now() + std::chrono::hours(1)))
            continue;
        const bool onButton = event.xany.window == button;
        switch (event.type) {
        case Expose:
            if (event.xexpose.count != 0)
                break;
            if (onButton) {
                drawButton();
            } else if (font) {
                XSetForeground(d, gc.get(), pixelValue(textColour));
                int y = margin + ascent;
                for (const std::string& line : lines) {
                    XDrawString(d, window, gc.get(), margin, y, line.data(),
                                static_cast<int>(line.size()));
                    y += lineHeight;
                }
            }
            break;
        case MapNotify:
            // Enter, Space and Escape need the keyboard; the button works without it.
            if (!onButton)
                XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
            break;
        case VisibilityNotify:
            // Another window came over the box: the box goes back on top, but never in a
            // tight loop against a window that does the same.
            if (!onButton && event.xvisibility.state != VisibilityUnobscured &&
                Clock::now() - lastRaise >= raisePause) {
                lastRaise = Clock::now();
                XRaiseWindow(d, window);
            }
            break;
        case ButtonPress:
            if (onButton && event.xbutton.button == Button1) {
                held = true;
                drawButton();
            }
            break;
        case ButtonRelease:
            if (onButton && event.xbutton.button == Button1 && held) {
                held = false;
                // Released over the button: OK. Released elsewhere: the user changed
                // their mind.
                open = !(event.xbutton.x >= 0 && event.xbutton.y >= 0 &&
                         event.xbutton.x < buttonWidth && event.xbutton.y < buttonHeight);
                if (open)
                    drawButton();
            }
            break;
        // Keys act when they go up, as the button does, so that nothing of the key is
        // left for whatever window lies below.
        case KeyPress: {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            keyDown = isAnswerKey(key) ? key : NoSymbol;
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
            if (!onButton) {
                box.release(); // gone already
                open = false;
            }
            break;
        default:
            break;
        }
    }
    gc.reset();
    box.reset(); // its button goes with it
    XFlush(d);
}

} // namespace numora::platform::x11
