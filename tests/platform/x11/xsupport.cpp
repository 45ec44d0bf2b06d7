/*
 * Starts programs as child processes, looks at windows through a separate X connection, and
 * compares captured pixels with cells of a bitmap font. A Child is launched by its constructor;
 * what comes through its pipe gathers in one buffer that the reading methods share, and running()
 * collects the exit status on which waitExit and stop depend. Inspector finds a window by walking
 * the window tree and copies its pixels into an Rgb, which Glyphs then checks. Waits are bounded
 * by deadlines on the steady clock.
 */
#include "xsupport.h"

#include "util/bitmap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace numora::xtest {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    // The condition is tested before the deadline, so done runs at least once even with a limit of
    // zero, and a slow done can overrun the limit.
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// ---------------------------------------------------------------- children

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
{
    // O_CLOEXEC keeps both pipe ends out of executed programs, including children started later. A
    // stray copy of the write end would hold back end of file. The dup2 copy on stdout does not
    // carry the flag and survives the exec.
    int pipeFds[2] = {-1, -1};
    if (options.captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("xtest: no pipe");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("xtest: cannot fork");
    if (pid_ == 0) {
        if (options.captureOutput)
            dup2(pipeFds[1], STDOUT_FILENO);
        // Opened before the chdir, so a relative errorFile is resolved against the parent's
        // working directory.
        if (!options.errorFile.empty()) {
            int err = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed a second time.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(126);
        // These changes touch the child's copy of the environment alone. They come before execvp,
        // so a PATH given here also decides where the program is looked up.
        for (const auto& [name, value] : options.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The pointers borrow the strings in argv, and execvp needs the closing null. It returns
        // only on failure, which the parent then sees as exit status 127.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (options.captureOutput) {
        // While the parent held its own copy of the write end, read would never report end of
        // file.
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
}

Child::~Child()
{
    // The child is ended and reaped before the read end closes; the other order could hit it with
    // SIGPIPE while it still writes.
    stop();
    if (out_ >= 0)
        close(out_);
}

bool Child::running()
{
    // Once waitpid has reaped the child, its number may belong to another process, so the stored
    // result answers from then on.
    if (status_ || signalled_ || pid_ <= 0)
        return false;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done != pid_)
        return true;
    // An exit with 3 stores 3; death by a signal leaves status_ empty and sets signalled_, which
    // is how waitExit comes to return none for it.
    if (WIFEXITED(status))
        status_ = WEXITSTATUS(status);
    else
        signalled_ = true;
    return false;
}

std::optional<int> Child::waitExit(std::chrono::milliseconds limit)
{
    eventually([this] { return !running(); }, limit);
    return status_;
}

void Child::stop()
{
    if (!running())
        return;
    kill(pid_, SIGTERM);
    // None from waitExit can mean a timeout or death by the SIGTERM itself, so running() is asked
    // again before SIGKILL goes out.
    if (!waitExit(5s) && running()) {
        kill(pid_, SIGKILL);
        waitExit(5s);
    }
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        // The buffer is searched before the clock or the pipe. If one read brings "a\nb\nc", this
        // call returns "a", the next returns "b" without reading, and "c" waits for its line
        // break.
        std::size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // A negative timeout would make poll wait forever, so spent time must return here. The
        // cast cuts fractions, so less than 1 ms left counts as none.
        if (out_ < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        // At end of file an unfinished last line stays in buffered_, where output() can still
        // return it.
        if (n <= 0)
            return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string Child::output(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    // Without captured output out_ is -1 and the loop is skipped. On a timeout the text received
    // so far is returned just as at end of file.
    while (out_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    // Includes what readLine and takeWaitingOutput left behind, and empties the buffer so that no
    // text is returned twice.
    return std::exchange(buffered_, {});
}

void Child::takeWaitingOutput()
{
    for (;;) {
        pollfd fd{out_, POLLIN, 0};
        // The zero timeout makes poll return at once. POLLIN is checked because a hangup alone
        // also makes poll return a positive count.
        if (out_ < 0 || poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN))
            return;
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ChildOptions options;
    options.captureOutput = true;
    Child child(argv, options);
    RunResult result;
    // Output is drained before the exit is awaited: a child that fills the pipe blocks in write
    // and could not end. Both steps get the full limit, and a child that outlasts them is stopped
    // by its destructor.
    result.output = child.output(limit);
    result.status = child.waitExit(limit);
    return result;
}

std::string writeTempFile(const std::string& bytes)
{
    // A writable array, since mkstemp replaces the X characters in place with the name it chose.
    char name[] = "/tmp/numora-x11-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("xtest: no temporary file");
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    return name;
}

// ---------------------------------------------------------------- looking at the display

std::uint32_t Rgb::at(std::int32_t x, std::int32_t y) const
{
    // A failed capture is 0 x 0, so the first pixel asked of it throws here.
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("xtest: pixel outside the picture");
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
}

namespace {
// Xlib's default handler ends the process on a protocol error. A window can vanish between being
// listed and being queried, and with this handler the query just reports failure.
int quietErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

Inspector::Inspector()
{
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        throw std::runtime_error("xtest: cannot open the test display");
    // The handler is set for the whole process, not for this connection alone.
    XSetErrorHandler(quietErrors);
}

Inspector::~Inspector() { XCloseDisplay(display_); }

// Top-level windows are children of the root, or of the frame a window manager put them in.
Window Inspector::findTopLevel(const std::function<bool(Window)>& matches)
{
    // Called with depth 2 on the root, it tests three levels: the root's children, their children
    // and one level below. A match ends the loop instead of returning, so that the list is still
    // freed.
    std::function<Window(Window, int)> search = [&](Window parent, int depth) -> Window {
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            // Nothing below an unmapped window is viewable, so skipping one loses no candidate
            // further down.
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (matches(children[i]))
                found = children[i];
            else if (depth > 0)
                found = search(children[i], depth - 1);
        }
        if (children)
            XFree(children);
        return found;
    };
    return search(root(), 2);
}

Window Inspector::findByClass(const std::string& className)
{
    return findTopLevel([&](Window w) {
        XClassHint hint{};
        if (!XGetClassHint(display_, w, &hint))
            return false;
        // Compared before the two strings are freed; Xlib allocates each separately.
        bool same = hint.res_class && className == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return same;
    });
}

Window Inspector::findByTitle(const std::string& title)
{
    // A window without WM_NAME gives none, which equals no title, not even an empty one.
    return findTopLevel([&](Window w) { return textProperty(w, "WM_NAME") == title; });
}

Window Inspector::waitForClass(const std::string& className, std::chrono::milliseconds limit)
{
    Window found = 0;
    // The lambda stores each lookup in found, so after a timeout it holds the 0 of the last failed
    // one.
    eventually([&] { return (found = findByClass(className)) != 0; }, limit);
    return found;
}

Window Inspector::waitForTitle(const std::string& title, std::chrono::milliseconds limit)
{
    Window found = 0;
    eventually([&] { return (found = findByTitle(title)) != 0; }, limit);
    return found;
}

std::optional<std::string> Inspector::textProperty(Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 4-byte units: 1 << 16 of them fetch at most 262144 bytes. A missing
    // property still returns Success, with type None, hence the second test.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1 << 16,
                           False, AnyPropertyType, &type, &format, &items, &after,
                           &data) != Success ||
        type == None) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (format == 8 && data)
        text = std::string(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return text;
}

std::vector<long> Inspector::longsProperty(Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1 << 16,
                           False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        format == 32 && data) {
        // Xlib hands over format 32 items as C longs, even where long has 64 bits, so reading them
        // as 32-bit integers would go wrong.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

std::vector<std::string> Inspector::atomsProperty(Window window, const char* name)
{
    std::vector<std::string> names;
    for (long value : longsProperty(window, name)) {
        char* atomName = XGetAtomName(display_, static_cast<Atom>(value));
        // A failed lookup adds an empty name, which keeps positions in step with the property's
        // values.
        names.push_back(atomName ? atomName : "");
        if (atomName)
            XFree(atomName);
    }
    return names;
}

bool Inspector::geometry(Window window, int& x, int& y, unsigned& width, unsigned& height)
{
    Window rootReturn = 0;
    Window child = 0;
    int relX = 0;
    int relY = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // relX and relY count from the parent, which may be a window manager's frame, so they are
    // dropped and the window's origin is translated to the root instead.
    if (!XGetGeometry(display_, window, &rootReturn, &relX, &relY, &width, &height, &border,
                      &depth))
        return false;
    return XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
}

Rgb Inspector::picture(Window window) { return capture(window, false); }

Rgb Inspector::onScreen(Window window) { return capture(window, true); }

Rgb Inspector::capture(Window window, bool fromScreen)
{
    Rgb picture;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    if (!geometry(window, x, y, width, height))
        return picture;
    // XGetImage fails if part of the requested root rectangle lies off the screen; the caller then
    // gets an empty picture.
    XImage* image = fromScreen ? XGetImage(display_, root(), x, y, width, height, AllPlanes, ZPixmap)
                               : XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = static_cast<std::int32_t>(width);
    picture.height = static_cast<std::int32_t>(height);
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    // Rows go in from the top, as Rgb::at indexes them. The mask drops bits above the low 24, and
    // no channel is moved, so 0x00RRGGBB relies on a visual with that layout.
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column)
            picture.pixels.push_back(
                static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
}

Window Inspector::clipboardOwner()
{
    return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False));
}

void Inspector::askToClose(Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the server sends the event to the client that created the window, whatever
    // events it selected. XSync waits until the server has handled the request, not until the
    // window closes.
    XSendEvent(display_, window, False, NoEventMask, &close);
    XSync(display_, False);
}

// ---------------------------------------------------------------- the expected picture

Glyphs::Glyphs(const std::string& fontFile)
{
    BitmapFile file = readBitmapFile(fontFile);
    if (file.empty() || !convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                        file.width, file.height, rows_))
        throw std::runtime_error("xtest: cannot read the font " + fontFile);
    width_ = file.width;
    // A bitmap height may be negative to mark the row order; just its size is kept, and fontPixel
    // reads rows_ as bottom-up either way.
    height_ = file.height < 0 ? -file.height : file.height;
}

std::uint32_t Glyphs::fontPixel(int x, int y) const
{
    // Rounds a row up to a multiple of 4 bytes: 130 pixels take 390 bytes and a stride of 392. A
    // negative x or y can wrap the offset below, but the range check throws before it is used.
    const std::size_t stride = (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3};
    const std::size_t at = static_cast<std::size_t>(height_ - 1 - y) * stride +
                           static_cast<std::size_t>(x) * 3;
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || at + 3 > rows_.size())
        throw std::out_of_range("xtest: outside the font");
    // Stored bytes 00 9F 7F become 0x7F9F00.
    return std::uint32_t{rows_[at + 2]} << 16 | std::uint32_t{rows_[at + 1]} << 8 | rows_[at];
}

bool Glyphs::rowShows(const Rgb& window, int row, const std::string& text, std::string* why,
                      int scale) const
{
    // Row 2 starts at 1 + 4 + 16 = 21 and column 3 at 1 + 4 + 18 = 23, before scaling.
    const int top = frameWidth + margin + row * 8;
    for (int column = 0; column < columns; ++column) {
        const int left = frameWidth + margin + column * 6;
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 6; ++dx) {
                std::uint32_t expected = screenColour;
                if (column < static_cast<int>(text.size())) {
                    // Unsigned, so bytes from 128 up do not give a negative font position.
                    auto glyph = static_cast<unsigned char>(text[static_cast<std::size_t>(column)]);
                    // The font holds 16 glyphs a row in 8 x 8 cells, of which the left 6 pixels
                    // are compared. 'A' is 65, so its cell starts at (8, 32).
                    expected = fontPixel(glyph % 16 * 8 + dx, glyph / 16 * 8 + dy);
                }
                // The whole block of this pixel.
                for (int by = 0; by < scale * scale; ++by) {
                    // At scale 2, by runs from 0 to 3 and visits the offsets (0, 0), (1, 0), (0,
                    // 1) and (1, 1).
                    const int x = (left + dx) * scale + by % scale;
                    const int y = (top + dy) * scale + by / scale;
                    std::uint32_t seen = window.at(x, y);
                    if (seen != expected) {
                        if (why) {
                            char text_[200];
                            std::snprintf(text_, sizeof text_,
                                          "row %d column %d pixel (%d, %d), picture (%d, %d): "
                                          "0x%06X, not 0x%06X",
                                          row, column, dx, dy, x, y, seen, expected);
                            *why = text_;
                        }
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool Glyphs::rowUnderlined(const Rgb& window, int row, int scale) const
{
    const int y = frameWidth + margin + row * 8 + 7;
    for (int x = frameWidth + margin; x < frameWidth + margin + columns * 6; ++x)
        for (int by = 0; by < scale * scale; ++by)
            if (window.at(x * scale + by % scale, y * scale + by / scale) != 0)
                return false;
    return true;
}

} // namespace numora::xtest
