// The X11 desktop's windows: their creation, hints, placing and stacking, and the
// pixels they show.
#include "platform/x11/xdesktop.h"
#include "util/error.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unistd.h>

namespace numora::platform::x11 {

namespace {

// Each window lives in a NativeRecord that owns the X window, an off-screen picture of the same
// outer size and a client-side image of the client area. createWindow fills the record and stores
// it in windows_, where the later calls look it up by window id and do nothing when it is unknown.
// Pixels go from present through convertRows into the image, then into the picture and from there
// to the window, so an Expose can be answered by copying the picture again. Moves note the serial
// of their X request in the record, which lets configureEvent tell outdated position reports from
// current ones.
constexpr const char* module = "x11";

constexpr std::int32_t maxFrame = 64;

// Takes 64 bits so that a width plus its insets cannot overflow before the limit applies. The
// lower limit is 1 because X refuses windows and pixmaps with a zero side; a client width of 0
// without a frame thus gives an outer width of 1.
std::int32_t clampExtent(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, maxExtent));
}

// Limits each side on its own: -3 becomes 0 and 100 becomes 64.
FrameInsets clampFrame(const FrameInsets& frame)
{
    auto side = [](std::int32_t v) { return std::clamp(v, 0, maxFrame); };
    return {side(frame.left), side(frame.top), side(frame.right), side(frame.bottom)};
}

// The name the desktop knows the program by: WM_CLASS names its windows "numora",
// "numora", which the menu entry's StartupWMClass matches. The Win32 class name of a
// window stays the program's own business.
constexpr const char* programClass = "numora";

// Where a colour channel sits in a pixel: the position of its lowest bit and its number of bits. A
// mask of 0xF800 gives shift 11 and bits 5.
struct ChannelFormat {
    int shift = 0;
    int bits = 0;
};

ChannelFormat channelOf(unsigned long mask)
{
    // countr_zero of 0 is the full width of the type, and shifting by that much is undefined. With
    // zero bits and zero shift, scaleChannel yields 0 instead.
    if (mask == 0)
        return {};
    return {std::countr_zero(mask), std::popcount(mask)};
}

// Only the low 8 bits of the value count, so callers may pass a shifted colour without masking it.
// Narrow channels lose low bits, wide ones are filled with zeros: 0xFF becomes 31 in 5 bits and
// 0x3FC in 10.
unsigned long scaleChannel(std::uint32_t value8, ChannelFormat format)
{
    unsigned long v = value8 & 0xFFu;
    if (format.bits <= 8)
        v >>= (8 - format.bits);
    else
        v <<= (format.bits - 8);
    return v << format.shift;
}

} // namespace

// Turns 0xRRGGBB into a pixel of the window's visual. With 5-6-5 masks, 0xFF8040 gives 0xF800 for
// red, 0x0400 for green and 0x0008 for blue, together 0xFC08.
unsigned long XDesktop::pixelValue(std::uint32_t rgb) const
{
    return scaleChannel(rgb >> 16, channelOf(visual_->red_mask)) |
           scaleChannel(rgb >> 8, channelOf(visual_->green_mask)) |
           scaleChannel(rgb, channelOf(visual_->blue_mask));
}

void XDesktop::setTitle(Window window, const std::string& title)
{
    Display* d = display_.get();
    auto bytes = reinterpret_cast<const unsigned char*>(title.data());
    // The limit bounds the request and keeps the length within int.
    auto length = static_cast<int>(std::min<std::size_t>(title.size(), 4096));
    // Titles are the program's bytes; they go out unchanged under both names.
    XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, window, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace, bytes,
                    length);
}

// WM_CLASS holds two strings one after the other, instance and then class, each with its own
// terminating zero. The length therefore comes from the std::string, as a C string would end at
// the first zero.
void XDesktop::setClass(Window window, const std::string& className)
{
    std::string both = programClass;
    both.push_back('\0');
    both += className;
    both.push_back('\0');
    XChangeProperty(display_.get(), window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(both.data()),
                    static_cast<int>(std::min<std::size_t>(both.size(), 4096)));
}

// Equal minimum and maximum sizes tell a window manager that the window cannot be resized. The
// sizes are outer ones, frame included, and must be set anew whenever the outer size changes.
void XDesktop::setFixedSize(Window window, int width, int height)
{
    XMemory<XSizeHints> size(XAllocSizeHints());
    if (!size)
        return;
    size->flags = PMinSize | PMaxSize | PWinGravity;
    size->min_width = size->max_width = width;
    size->min_height = size->max_height = height;
    size->win_gravity = NorthWestGravity;
    XSetWMNormalHints(display_.get(), window, size.get());
}

// Rebuilds the image for the current client size. If the client area is empty or Xlib gives no
// image, r.image stays null and present draws nothing.
void XDesktop::prepareImage(NativeRecord& r)
{
    Display* d = display_.get();
    unsigned width = static_cast<unsigned>(r.spec.client.width);
    unsigned height = static_cast<unsigned>(r.spec.client.height);
    // The old image goes before the buffer that its data points into.
    r.image.reset();
    r.imageBytes.clear();
    if (width == 0 || height == 0)
        return;
    // No data yet and a row length of 0: Xlib works out bytes_per_line from the width and the
    // 32-bit padding, and the buffer is sized from it below. At 16 bits per pixel, 101 pixels need
    // 202 bytes and take 204.
    XImage* image = XCreateImage(d, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 width, height, 32, 0);
    if (!image)
        return;
    r.image = ImagePtr(image);
    r.imageBytes.assign(static_cast<std::size_t>(image->bytes_per_line) * height, 0);
    // The image only borrows this buffer, so imageBytes must not be resized while the image is in
    // use.
    image->data = r.imageBytes.data();
}

// Fills the whole picture, not just the edges, since a new pixmap has undefined contents. The
// client area stays black until present covers it.
void XDesktop::drawFrame(NativeRecord& r)
{
    Display* d = display_.get();
    Drawable picture = r.picture.get().id;
    // The thin frame of a bordered window is black, as the classic window frame colour.
    XSetForeground(d, gc_.get(), pixelValue(0x000000));
    XFillRectangle(d, picture, gc_.get(), 0, 0, static_cast<unsigned>(r.outerWidth),
                   static_cast<unsigned>(r.outerHeight));
}

// Copies frame and client area together and does not flush; present does that itself.
void XDesktop::copyToWindow(NativeRecord& r)
{
    XCopyArea(display_.get(), r.picture.get().id, r.window.get().id, gc_.get(), 0, 0,
              static_cast<unsigned>(r.outerWidth), static_cast<unsigned>(r.outerHeight), 0, 0);
}

void XDesktop::setAboveState(NativeRecord& r, bool above)
{
    Display* d = display_.get();
    Window window = r.window.get().id;
    // Before mapping, and where no window manager runs, the state is ours to write;
    // afterwards a window manager changes it on our request (EWMH _NET_WM_STATE).
    if (r.mapped && windowManagerRuns()) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = atoms_.netWmState;
        message.xclient.format = 32;
        message.xclient.data.l[0] = above ? 1 : 0;
        // l[2] stays 0 from the initialisation, meaning that no second state is to change.
        message.xclient.data.l[1] = static_cast<long>(atoms_.netWmStateAbove);
        message.xclient.data.l[3] = 1; // a normal application asks
        XSendEvent(d, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &message);
        return;
    }
    // The property is written or deleted as a whole; no other state in it survives.
    if (above)
        XChangeProperty(d, window, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms_.netWmStateAbove), 1);
    else
        XDeleteProperty(d, window, atoms_.netWmState);
}

// Returns 0 if Xlib gives no window id. Title, class, hints and state are all set before the
// window is mapped, because a window manager reads them when it first handles the window.
NativeWindow XDesktop::createWindow(const WindowSpec& spec)
{
    Display* d = display_.get();
    NativeRecord r;
    r.spec = spec;
    r.spec.icon = {}; // set once below; the record need not keep the pixels
    r.spec.client.width = std::clamp(spec.client.width, 0, maxExtent);
    r.spec.client.height = std::clamp(spec.client.height, 0, maxExtent);
    // A bordered window draws its thin frame itself and asks for no decoration; a window
    // with a caption gets the window manager's frame instead of ours.
    r.frame = spec.border && !spec.caption ? clampFrame(spec.frame) : FrameInsets{};
    // The outer size and position surround the client area. A 200 by 100 client at (10, 20) with a
    // frame of 1 on each side gives a 202 by 102 window at (9, 19).
    r.outerWidth = clampExtent(std::int64_t{r.spec.client.width} + r.frame.left + r.frame.right);
    r.outerHeight =
        clampExtent(std::int64_t{r.spec.client.height} + r.frame.top + r.frame.bottom);
    int outerX = clampCoordinate(std::int64_t{spec.client.x} - r.frame.left);
    int outerY = clampCoordinate(std::int64_t{spec.client.y} - r.frame.top);

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // Expose repaints from the kept picture
    // Border pixel and colormap are given explicitly: if visual or depth differ from the root's,
    // the inherited defaults would make the creation fail with BadMatch.
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask;
    Window window = XCreateWindow(d, root_, outerX, outerY, static_cast<unsigned>(r.outerWidth),
                                  static_cast<unsigned>(r.outerHeight), 0, depth_, InputOutput,
                                  visual_,
                                  CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity |
                                      CWEventMask,
                                  &attributes);
    if (!window)
        return 0;
    // The record owns the window from here on, before anything else is built on it.
    r.window = WindowPtr(Xid(window), WindowDestroyer{d});
    r.picture = PixmapPtr(Xid(XCreatePixmap(d, window, static_cast<unsigned>(r.outerWidth),
                                            static_cast<unsigned>(r.outerHeight),
                                            static_cast<unsigned>(depth_))),
                          PixmapFreer{d});
    // One graphics context serves all windows. It fits because each picture has the same depth_,
    // and it must exist before drawFrame uses it.
    if (!gc_)
        gc_ = GcPtr(XCreateGC(d, r.picture.get().id, 0, nullptr), GcFreer{d});
    drawFrame(r);
    prepareImage(r);

    setTitle(window, spec.title);
    setClass(window, programClass);
    setIcon(window, spec.icon);
    Atom protocols[] = {atoms_.wmDeleteWindow, atoms_.netWmPing};
    XSetWMProtocols(d, window, protocols, 2);
    // Xlib reads format 32 data as longs, so a pid_t could not be passed directly where long is
    // wider.
    long pid = getpid();
    XChangeProperty(d, window, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts off; the zeroed
    // array then still ends it.
    if (gethostname(host, sizeof host - 1) == 0)
        XChangeProperty(d, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host),
                        static_cast<int>(std::char_traits<char>::length(host)));

    // Fixed size; no position hint, so a window manager places the window where it likes.
    setFixedSize(window, r.outerWidth, r.outerHeight);
    // The calculator watches the clipboard; it never needs the keyboard, so it does not
    // take the focus from the program the user copies in.
    XMemory<XWMHints> hints(XAllocWMHints());
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = False;
        hints->initial_state = NormalState;
        XSetWMHints(d, window, hints.get());
    }
    if (!spec.caption) {
        // Motif hints: flags = decorations given, decorations = none.
        long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(d, window, atoms_.motifWmHints, atoms_.motifWmHints, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    }
    if (spec.topmost)
        setAboveState(r, true);

    // Position reports with a lower serial stem from the setup above, and configureEvent does not
    // take them as moves.
    r.lastMoveSerial = NextRequest(d);
    if (spec.visible)
        XMapRaised(d, window);
    XFlush(d);
    windows_.emplace(window, std::move(r));
    return window;
}

void XDesktop::destroyWindow(NativeWindow window)
{
    auto it = windows_.find(static_cast<Window>(window));
    if (it == windows_.end())
        return;
    // Capture must not keep naming a window that no longer exists.
    if (captured_ == window)
        captured_ = 0;
    // Erasing the record releases the window, picture and image it owns.
    windows_.erase(it);
    XFlush(display_.get());
}

// Moves the window, or moves and resizes it, so that its client area lies at the given rectangle.
// Only a change of size rebuilds the picture and image.
void XDesktop::placeWindow(NativeWindow window, const ScreenRect& client)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r)
        return;
    Display* d = display_.get();
    ScreenRect wanted = client;
    wanted.width = std::clamp(client.width, 0, maxExtent);
    wanted.height = std::clamp(client.height, 0, maxExtent);
    bool resized = wanted.width != r->spec.client.width || wanted.height != r->spec.client.height;
    // The first plain move with the left button held (bit 0) starts a drag. It keeps the position
    // from before the move, so this must precede the update of spec.client; later moves leave it
    // alone. configureEvent uses it to see whether the window really moved, and checkDrags to hand
    // an unanswered drag to the window manager.
    if ((buttonsHeld_ & 1u) != 0 && !r->dragFrom && !resized)
        r->dragFrom = NativeRecord::DragStart{r->spec.client.x, r->spec.client.y,
                                              NextRequest(d), Clock::now()};
    r->spec.client = wanted;
    int outerX = clampCoordinate(std::int64_t{wanted.x} - r->frame.left);
    int outerY = clampCoordinate(std::int64_t{wanted.y} - r->frame.top);
    r->lastMoveSerial = NextRequest(d);
    if (resized) {
        r->outerWidth = clampExtent(std::int64_t{wanted.width} + r->frame.left + r->frame.right);
        r->outerHeight = clampExtent(std::int64_t{wanted.height} + r->frame.top + r->frame.bottom);
        setFixedSize(r->window.get().id, r->outerWidth, r->outerHeight);
        // The size hints above used up request serials, so the number is taken again for the
        // resize itself. If it was 120 before and the hints took one request, the resize is 121.
        r->lastMoveSerial = NextRequest(d);
        XMoveResizeWindow(d, r->window.get().id, outerX, outerY,
                          static_cast<unsigned>(r->outerWidth),
                          static_cast<unsigned>(r->outerHeight));
        // The picture must match the new outer size, which copyToWindow relies on. The old
        // contents are not carried over: the new picture is black until the next present.
        r->picture = PixmapPtr(Xid(XCreatePixmap(d, r->window.get().id,
                                                 static_cast<unsigned>(r->outerWidth),
                                                 static_cast<unsigned>(r->outerHeight),
                                                 static_cast<unsigned>(depth_))),
                               PixmapFreer{d});
        drawFrame(*r);
        prepareImage(*r);
    } else {
        XMoveWindow(d, r->window.get().id, outerX, outerY);
    }
    XFlush(d);
}

void XDesktop::restackWindow(NativeWindow window, Stacking stacking)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r)
        return;
    Display* d = display_.get();
    switch (stacking) {
    case Stacking::raise:
        XRaiseWindow(d, r->window.get().id);
        break;
    case Stacking::lower:
        XLowerWindow(d, r->window.get().id);
        break;
    case Stacking::topmost:
    case Stacking::notTopmost:
        r->spec.topmost = stacking == Stacking::topmost;
        setAboveState(*r, r->spec.topmost);
        // The state alone moves nothing where no window manager acts on it, so the window is
        // raised as well.
        if (r->spec.topmost)
            XRaiseWindow(d, r->window.get().id);
        break;
    }
    XFlush(d);
}

// The stride counts pixels, not bytes, and may exceed the width. The caller must have made sure
// that r.image is not null.
void XDesktop::convertRows(NativeRecord& r, const std::uint32_t* pixels, std::int32_t stride,
                           std::int32_t width, std::int32_t height)
{
    XImage* image = r.image.get();
    // These checks come before the direct path, which writes into the buffer without any of its
    // own.
    checkRange(0, height, image->height, module);
    checkRange(0, width, image->width, module);
    const auto bytesPerLine = static_cast<std::size_t>(image->bytes_per_line);
    checkRange(0, static_cast<std::int64_t>(bytesPerLine) * height,
               static_cast<std::int64_t>(r.imageBytes.size()), module);
    // Direct copying works only when the image stores 0xRRGGBB in 32 bits in this machine's byte
    // order. Otherwise XPutPixel places each pixel, slower but right for other depths and byte
    // orders.
    const bool direct = image->bits_per_pixel == 32 && visual_->red_mask == 0xFF0000 &&
                        visual_->green_mask == 0x00FF00 && visual_->blue_mask == 0x0000FF &&
                        image->byte_order ==
                            (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (direct) {
            char* out = r.imageBytes.data() + static_cast<std::size_t>(y) * bytesPerLine;
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t value = row[x] & 0xFFFFFFu;
                // memcpy, because the char buffer promises no alignment for 32-bit values.
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &value, 4);
            }
        } else {
            for (std::int32_t x = 0; x < width; ++x)
                XPutPixel(image, x, y, pixelValue(row[x]));
        }
    }
}

void XDesktop::present(NativeWindow window, const std::uint32_t* pixels, std::int32_t width,
                       std::int32_t height)
{
    NativeRecord* r = find(static_cast<Window>(window));
    if (!r || !pixels || width <= 0 || height <= 0 || !r->image)
        return;
    // Only the part common to the source and the client area is drawn; where the source is
    // smaller, the rest of the picture keeps what it had.
    std::int32_t shownWidth = std::min(width, r->spec.client.width);
    std::int32_t shownHeight = std::min(height, r->spec.client.height);
    // The full source width is the stride even when the row is cropped: with 300 pixels shown in a
    // 200 wide client, the second row still starts at pixel 300.
    convertRows(*r, pixels, width, shownWidth, shownHeight);
    Display* d = display_.get();
    // Drawing starts at the frame's left and top insets, which leaves the black border in the
    // picture untouched.
    XPutImage(d, r->picture.get().id, gc_.get(), r->image.get(), 0, 0, r->frame.left,
              r->frame.top, static_cast<unsigned>(shownWidth), static_cast<unsigned>(shownHeight));
    copyToWindow(*r);
    XFlush(d);
}

// Capture is kept by the subset; on X the held button's implicit grab brings the pointer
// outside the window during a drag, and no explicit grab is taken, so other programs stay
// usable.
void XDesktop::capturePointer(NativeWindow window)
{
    // An unknown window, such as one already destroyed, ends the capture.
    captured_ = find(static_cast<Window>(window)) ? window : 0;
}

} // namespace numora::platform::x11
