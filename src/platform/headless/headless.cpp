// The headless desktop.
#include "platform/headless/headless.h"
#include "platform/subset.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

namespace numora::headless {

using platform::DesktopEvent;
using platform::NativeWindow;
using platform::ScreenRect;

// ---------------------------------------------------------------- Image

std::uint32_t Image::at(std::int32_t x, std::int32_t y) const
{
    // The upper bounds matter as much as the lower: in a picture 10 wide, (10, 0) would otherwise
    // index pixel 10, which is (0, 1).
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("headless: pixel outside the picture");
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// Three bytes a pixel, blue first, rows top down without padding: 0x00112233 becomes 33 22 11. The
// top byte is dropped.
std::vector<std::uint8_t> Image::bytes() const
{
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 3);
    for (std::uint32_t p : pixels) {
        out.push_back(static_cast<std::uint8_t>(p));
        out.push_back(static_cast<std::uint8_t>(p >> 8));
        out.push_back(static_cast<std::uint8_t>(p >> 16));
    }
    return out;
}

// ---------------------------------------------------------------- the user and others

const HeadlessDesktop::NativeRecord& HeadlessDesktop::record(HWND window) const
{
    // The queries and simulated user actions that name a window look it up here, so a wrong handle
    // throws at the call instead of yielding a default. The reference ends with destroyWindow.
    auto it = windows_.find(platform::nativeWindowOf(window));
    if (it == windows_.end())
        throw std::invalid_argument("headless: the desktop shows no such window");
    return it->second;
}

NativeWindow HeadlessDesktop::windowAt(std::int32_t x, std::int32_t y) const
{
    // Topmost windows lie above the others; within each group the later in stacking_ wins.
    for (bool topmost : {true, false}) {
        // The back of stacking_ is the top, hence the reverse walk. at() throws for a name without
        // a record, so windows_ and stacking_ must always change together.
        for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
            const platform::WindowSpec& s = windows_.at(*it).spec;
            if (!s.visible || s.topmost != topmost)
                continue;
            // The frame counts as part of the window, and the right and bottom edges lie outside:
            // client x 100, width 200 and a frame of 4 cover x 96 to 303. The sums are in 64 bits
            // because coordinates near the int32 limits would overflow.
            std::int64_t left = std::int64_t{s.client.x} - s.frame.left;
            std::int64_t top = std::int64_t{s.client.y} - s.frame.top;
            std::int64_t right = std::int64_t{s.client.x} + s.client.width + s.frame.right;
            std::int64_t bottom = std::int64_t{s.client.y} + s.client.height + s.frame.bottom;
            if (x >= left && x < right && y >= top && y < bottom)
                return *it;
        }
    }
    return 0;
}

void HeadlessDesktop::pushPointer(DesktopEvent::Kind kind, Button button)
{
    DesktopEvent event;
    event.kind = kind;
    event.button = button;
    event.x = pointerX_;
    event.y = pointerY_;
    // The window is settled when the event is queued, not when it is polled; a later move or
    // restacking does not change it.
    event.window = windowAt(pointerX_, pointerY_);
    events_.push_back(event);
}

void HeadlessDesktop::movePointer(std::int32_t screenX, std::int32_t screenY)
{
    pointerX_ = screenX;
    pointerY_ = screenY;
    // The button is only a filler here; it has meaning for presses and releases alone.
    pushPointer(DesktopEvent::Kind::pointerMoved, Button::left);
}

void HeadlessDesktop::movePointerTo(HWND window, std::int32_t clientX, std::int32_t clientY)
{
    const ScreenRect& client = record(window).spec.client;
    auto onScreen = [](std::int32_t origin, std::int32_t offset) {
        // Added in 64 bits and then clamped: origin 100 with offset -5 gives 95, while a sum
        // beyond int32 stops at its limit instead of overflowing.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::int64_t{origin} + offset, INT32_MIN, INT32_MAX));
    };
    movePointer(onScreen(client.x, clientX), onScreen(client.y, clientY));
}

void HeadlessDesktop::press(Button button)
{
    pushPointer(DesktopEvent::Kind::buttonPressed, button);
}

void HeadlessDesktop::release(Button button)
{
    pushPointer(DesktopEvent::Kind::buttonReleased, button);
}

// Both events carry the pointer's last position; no move is queued, so the pointer must be placed
// first.
void HeadlessDesktop::click(Button button)
{
    press(button);
    release(button);
}

void HeadlessDesktop::closeWindow(HWND window)
{
    // Called only for its exception: an unknown window is refused before anything is queued.
    record(window);
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::closeRequested;
    event.window = platform::nativeWindowOf(window);
    events_.push_back(event);
}

void HeadlessDesktop::moveWindowBySystem(HWND window, std::int32_t clientX, std::int32_t clientY)
{
    NativeWindow native = platform::nativeWindowOf(window);
    record(window);
    // The record moves before the event is queued, so windowAt finds the window in its new place
    // even while the program has yet to poll the news.
    windows_.at(native).spec.client.x = clientX;
    windows_.at(native).spec.client.y = clientY;
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::windowMoved;
    event.window = native;
    event.x = clientX;
    event.y = clientY;
    events_.push_back(event);
}

void HeadlessDesktop::closeAllWindows()
{
    // This only queues requests, bottom window first. No window ends here, so stacking_ stays
    // unchanged during the loop.
    for (NativeWindow native : stacking_) {
        DesktopEvent event;
        event.kind = DesktopEvent::Kind::closeRequested;
        event.window = native;
        events_.push_back(event);
    }
}

void HeadlessDesktop::copyText(const std::string& bytes)
{
    clipboard_ = bytes;
    // A mark belongs to one copy; left standing, an earlier "secret" would hide this text too.
    clipboardHint_.reset();
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::clipboardChanged;
    events_.push_back(event);
}

void HeadlessDesktop::copyMarkedText(const std::string& bytes, const std::string& passwordManagerHint)
{
    copyText(bytes);
    // Must follow copyText, which clears the hint.
    clipboardHint_ = passwordManagerHint;
}

std::optional<std::string> HeadlessDesktop::clipboardText()
{
    ++clipboardReads_;
    // After three copies in a row, one read removes all three notices; the other events keep their
    // order.
    std::erase_if(events_, [](const DesktopEvent& event) {
        return event.kind == DesktopEvent::Kind::clipboardChanged;
    });
    // The read has been counted and the notices dropped by now, even though a secret text is
    // withheld. Any other hint falls through to the text.
    if (clipboardHint_ == "secret")
        return std::nullopt;
    return clipboard_;
}

void HeadlessDesktop::publishClipboard(const std::optional<std::string>& text)
{
    clipboard_ = text;
    clipboardHint_.reset();
}

void HeadlessDesktop::readoutChanged(NativeWindow window, Readout& readout)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    const ReadoutChanges changes = readout.takeChanges();
    // The rows are replaced on every call, but a phrase is recorded only when one was announced.
    it->second.lines = readout.rows();
    if (changes.announced)
        announcements_.push_back({platform::windowOfNativeWindow(window), readout.announcement()});
}

void HeadlessDesktop::copyNonText()
{
    // The program gets the same notice as for text and learns only by reading that there is none.
    clipboard_.reset();
    clipboardHint_.reset();
    DesktopEvent event;
    event.kind = DesktopEvent::Kind::clipboardChanged;
    events_.push_back(event);
}

Image HeadlessDesktop::clientPixels(HWND window) const { return record(window).picture; }

ScreenRect HeadlessDesktop::clientArea(HWND window) const { return record(window).spec.client; }

RECT HeadlessDesktop::outerRect(HWND window) const
{
    const platform::WindowSpec& s = record(window).spec;
    return RECT{s.client.x - s.frame.left, s.client.y - s.frame.top,
                s.client.x + s.client.width + s.frame.right,
                s.client.y + s.client.height + s.frame.bottom};
}

bool HeadlessDesktop::isVisible(HWND window) const { return record(window).spec.visible; }

bool HeadlessDesktop::isTopmost(HWND window) const { return record(window).spec.topmost; }

std::string HeadlessDesktop::title(HWND window) const { return record(window).spec.title; }

HWND HeadlessDesktop::findWindow(const std::string& className) const
{
    // Hidden windows count too, and of several with this class the lowest in the stacking wins. No
    // match gives null, not an exception.
    for (NativeWindow native : stacking_)
        if (windows_.at(native).spec.className == className)
            return platform::windowOfNativeWindow(native);
    return nullptr;
}

// ---------------------------------------------------------------- Desktop

NativeWindow HeadlessDesktop::createWindow(const platform::WindowSpec& spec)
{
    NativeWindow native = nextWindow_++;
    NativeRecord& r = windows_[native];
    r.spec = spec;
    r.picture.width = spec.client.width;
    r.picture.height = spec.client.height;
    // Zeroed at full size, so the picture can be read before the first present.
    r.picture.pixels.assign(static_cast<size_t>(spec.client.width) *
                                static_cast<size_t>(spec.client.height),
                            0);
    stacking_.push_back(native);
    return native;
}

void HeadlessDesktop::destroyWindow(NativeWindow window)
{
    windows_.erase(window);
    std::erase(stacking_, window);
    if (captured_ == window)
        captured_ = 0;
}

void HeadlessDesktop::placeWindow(NativeWindow window, const ScreenRect& client)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    Image& picture = it->second.picture;
    // A mere move keeps the picture; a new size blanks it until the next present.
    if (client.width != picture.width || client.height != picture.height) {
        picture.width = client.width;
        picture.height = client.height;
        picture.pixels.assign(static_cast<size_t>(client.width) *
                                  static_cast<size_t>(client.height),
                              0);
    }
    it->second.spec.client = client;
}

void HeadlessDesktop::restackWindow(NativeWindow window, platform::Stacking stacking)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    // Taken out first so that the window is listed once. The lookup above must come before this,
    // or an unknown name would enter stacking_ without a record.
    std::erase(stacking_, window);
    switch (stacking) {
    case platform::Stacking::lower:
        // The topmost flag stays, so a lowered topmost window still lies above every ordinary one.
        stacking_.insert(stacking_.begin(), window);
        return;
    case platform::Stacking::topmost:
    case platform::Stacking::notTopmost:
        // Besides changing group, the window goes to the top of its new one through the push_back
        // below.
        it->second.spec.topmost = stacking == platform::Stacking::topmost;
        break;
    case platform::Stacking::raise:
        break;
    }
    stacking_.push_back(window);
}

void HeadlessDesktop::present(NativeWindow window, const std::uint32_t* pixels,
                              std::int32_t width, std::int32_t height)
{
    auto it = windows_.find(window);
    if (it == windows_.end() || !pixels || width < 0 || height < 0)
        return;
    Image& picture = it->second.picture;
    // The size comes from the caller, not from spec.client, so Image::at checks against what was
    // really presented.
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
}

void HeadlessDesktop::capturePointer(NativeWindow window)
{
    captured_ = windows_.count(window) ? window : 0;
}

bool HeadlessDesktop::pollEvent(DesktopEvent& event)
{
    if (events_.empty())
        return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

bool HeadlessDesktop::waitEvents()
{
    if (!events_.empty())
        return true;
    // The driver gets a turn in which it can queue input. Without one, an empty queue would stay
    // empty forever, so throwing replaces an endless wait.
    if (driver_ && driver_->programWaits())
        return true;
    throw std::logic_error("headless: waiting for events with nothing to drive the program");
}

void HeadlessDesktop::showError(const std::string& caption, const std::string& text)
{
    // The box is recorded and counts as dismissed at once, as nobody is there to close it.
    boxes_.push_back({caption, text});
}

void HeadlessDesktop::attach(Driver* driver)
{
    // Null detaches and is always accepted; a second driver is refused until then.
    if (driver && driver_)
        throw std::logic_error("headless: a program is driven already");
    driver_ = driver;
}

void HeadlessDesktop::pause(std::uint32_t)
{
    // No time passes: the wait becomes one turn for the driver, whose answer does not matter here.
    if (driver_)
        driver_->programWaits();
}

std::string HeadlessDesktop::programPath()
{
    return programPath_ ? *programPath_ : platform::executablePath();
}

HeadlessDesktop& reset()
{
    // The cast gives null for no desktop or one of another kind, and both may be replaced. A
    // driven one may not, since its driver is still at work on it.
    if (auto* current = dynamic_cast<HeadlessDesktop*>(platform::currentDesktop());
        current && current->driven())
        throw std::logic_error("headless: reset while a program is driven");
    auto fresh = std::make_unique<HeadlessDesktop>();
    // Taken before the move, which leaves fresh null. The reference holds until another desktop is
    // installed.
    HeadlessDesktop& result = *fresh;
    platform::installDesktop(std::move(fresh));
    return result;
}

HeadlessDesktop& desktop()
{
    auto* current = dynamic_cast<HeadlessDesktop*>(platform::currentDesktop());
    if (!current)
        throw std::logic_error("headless: no headless desktop is installed");
    return *current;
}

} // namespace numora::headless
