// The X11 desktop with the Wayland clipboard watched beside it, on a virtual X display and
// the tests' compositor: copies on either side show once, also when XWayland passes them
// across, our copy reaches X11 and Wayland programs alike and is not announced, and when
// the compositor goes X11 carries on alone.
#include "platform/wayland/waylanddesktop.h"
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "../x11/xsupport.h"
#include "support/buildpaths.h"
#include "compositor.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace numora::xtest;
using numora::platform::Desktop;
using numora::platform::DesktopEvent;
using numora::wltest::TestCompositor;
using numora::wltest::writes;

const std::string xtool = numora::buildpaths::xtool;

// The window manager's X11 client as XWayland's compositors run it: it names its check
// window on the root, and its relay window takes the X11 clipboard to pass a Wayland
// copy on. It has been running for a while: the relay's id is far from the check
// window's.
class WindowManager {
public:
    WindowManager()
    {
        Display* d = x11_.display();
        check_ = XCreateSimpleWindow(d, x11_.root(), 0, 0, 1, 1, 0, 0, 0);
        for (int i = 0; i < 0x12000; ++i)
            XDestroyWindow(d, XCreateSimpleWindow(d, x11_.root(), 0, 0, 1, 1, 0, 0, 0));
        relay_ = XCreateSimpleWindow(d, x11_.root(), 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(d, x11_.root(), supporting(), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check_), 1);
        XFlush(d);
    }
    ~WindowManager()
    {
        Display* d = x11_.display();
        XDeleteProperty(d, x11_.root(), supporting());
        XDeleteProperty(d, x11_.root(), XInternAtom(d, "_NET_ACTIVE_WINDOW", False));
        XDestroyWindow(d, check_);
        XDestroyWindow(d, relay_);
        XFlush(d);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Names an X11 window as the active one, as window managers do, or none.
    void activate(Window window)
    {
        Display* d = x11_.display();
        XChangeProperty(d, x11_.root(), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(d, False); // in place before the desktop looks, on its own connection
    }
    Window window() const { return check_; }

    void takeClipboard()
    {
        Display* d = x11_.display();
        XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), relay_, CurrentTime);
        XFlush(d);
    }

private:
    Atom supporting() { return XInternAtom(x11_.display(), "_NET_SUPPORTING_WM_CHECK", False); }

    Inspector x11_;
    Window check_ = 0;
    Window relay_ = 0;
};

class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("WAYLAND_DISPLAY", compositor_.socketName().c_str(), 1);
        std::string why;
        desktop_ = numora::platform::wayland::openLinuxDesktop(why);
        ASSERT_TRUE(desktop_) << why;
        ASSERT_TRUE(dynamic_cast<numora::platform::wayland::WaylandClipboardDesktop*>(desktop_.get()));
    }
    void TearDown() override { unsetenv("WAYLAND_DISPLAY"); }

    // Whether the desktop announces a clipboard change within the limit, taking in every
    // other event meanwhile.
    bool changeWithin(std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        bool changed = false;
        while (Clock::now() < end && !changed) {
            DesktopEvent event;
            while (desktop_->pollEvent(event))
                changed = changed || event.kind == DesktopEvent::Kind::clipboardChanged;
            std::this_thread::sleep_for(5ms);
        }
        return changed;
    }

    // How many clipboard changes the desktop announces within the time, taking in every
    // other event meanwhile.
    int changesWithin(std::chrono::milliseconds time)
    {
        const auto end = Clock::now() + time;
        int changes = 0;
        while (Clock::now() < end) {
            DesktopEvent event;
            while (desktop_->pollEvent(event))
                changes += event.kind == DesktopEvent::Kind::clipboardChanged ? 1 : 0;
            std::this_thread::sleep_for(5ms);
        }
        return changes;
    }

    using Texts = std::vector<std::string>;

    // The texts shown for the clipboard changes announced within the time: each change
    // is read at once, as the program does, and a read without text shows nothing.
    Texts shownWithin(std::chrono::milliseconds time)
    {
        const auto end = Clock::now() + time;
        Texts shown;
        while (Clock::now() < end) {
            DesktopEvent event;
            while (desktop_->pollEvent(event)) {
                if (event.kind != DesktopEvent::Kind::clipboardChanged)
                    continue;
                if (std::optional<std::string> text = desktop_->clipboardText())
                    shown.push_back(*text);
            }
            std::this_thread::sleep_for(5ms);
        }
        return shown;
    }

    // An X11 program takes the clipboard with text.
    std::unique_ptr<Child> ownOnX11(const std::string& text)
    {
        files_.push_back(writeTempFile(text));
        ChildOptions options;
        options.captureOutput = true;
        auto owner = std::make_unique<Child>(std::vector<std::string>{xtool, "own", "text", files_.back()},
                                             options);
        EXPECT_EQ(owner->readLine(), "owned");
        return owner;
    }

    // What an X11 program pastes, while the desktop serves it.
    std::string pasteOnX11()
    {
        ChildOptions options;
        options.captureOutput = true;
        Child xclip({"xclip", "-o", "-selection", "clipboard"}, options);
        const auto end = Clock::now() + 20s;
        while (xclip.running() && Clock::now() < end) {
            DesktopEvent event;
            while (desktop_->pollEvent(event)) {
            }
            xclip.takeWaitingOutput();
            std::this_thread::sleep_for(1ms);
        }
        return xclip.output(1s);
    }

    // What a Wayland program pastes, while the desktop serves it.
    std::string pasteOnWayland()
    {
        int fd = compositor_.requestPaste("text/plain;charset=utf-8");
        if (fd < 0)
            return "(nobody owns the clipboard)";
        std::string got;
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            DesktopEvent event;
            while (desktop_->pollEvent(event)) {
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        return got;
    }

    ~WaylandDesktop() override
    {
        for (const std::string& file : files_)
            std::filesystem::remove(file);
    }

    TestCompositor compositor_{{}};
    std::unique_ptr<Desktop> desktop_;
    std::vector<std::string> files_;
};

// Each copy shows once, wherever it was made and however XWayland passes it on.
TEST_F(WaylandDesktop, EachCopyShowsOnce)
{
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("6*7"));
    EXPECT_EQ(shownWithin(600ms), (Texts{"6*7"}));

    // An X11 program without the focus: XWayland passes nothing on; read on X11, also
    // when it copies just after or just before a Wayland copy.
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("1+1"));
    auto owner = ownOnX11("5+5");
    EXPECT_EQ(shownWithin(600ms), (Texts{"1+1", "5+5"}));
    owner = ownOnX11("1+2");
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("9-1"));
    Texts both = shownWithin(600ms);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (Texts{"1+2", "9-1"}));

    // An X11 program's copy that XWayland passes on to the compositor: it reaches us on
    // both sides, in either order.
    owner = ownOnX11("8*2");
    EXPECT_EQ(shownWithin(100ms), (Texts{"8*2"}));
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("8*2"));
    EXPECT_EQ(shownWithin(600ms), Texts{});
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("3*3"));
    EXPECT_EQ(shownWithin(100ms), (Texts{"3*3"}));
    owner = ownOnX11("3*3");
    EXPECT_EQ(shownWithin(600ms), Texts{});

    // A Wayland copy that XWayland passes on to X11: its relay, a window of the window
    // manager's client, takes the X11 clipboard.
    WindowManager manager;
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("2*2"));
    manager.takeClipboard();
    EXPECT_EQ(shownWithin(600ms), (Texts{"2*2"}));

    // The same text copied again later is a copy of its own.
    std::this_thread::sleep_for(1s);
    owner = ownOnX11("2*2");
    EXPECT_EQ(shownWithin(600ms), (Texts{"2*2"}));
}

TEST_F(WaylandDesktop, TheWaitEndsWhenTheCompositorSpeaks)
{
    std::thread copy([&] {
        std::this_thread::sleep_for(200ms);
        compositor_.setSelection({"text/plain"}, writes("1"));
    });
    DesktopEvent event;
    while (desktop_->pollEvent(event)) {
    }
    EXPECT_TRUE(desktop_->waitEvents());
    copy.join();
    EXPECT_TRUE(changeWithin(5s));
}

TEST_F(WaylandDesktop, OurCopyReachesBothAndIsNotAnnounced)
{
    desktop_->publishClipboard("12*2");
    EXPECT_FALSE(changeWithin(500ms));
    EXPECT_EQ(pasteOnX11(), "12*2");
    EXPECT_EQ(pasteOnWayland(), "12*2");
    EXPECT_EQ(desktop_->clipboardText(), "12*2");
    EXPECT_FALSE(changeWithin(200ms));
}

// While an X11 window is active, XWayland's relay passes our X11 copy on to Wayland
// programs: a copy of our own there too would race it. Once a Wayland window is active
// (none on X11), our copy goes to both again.
TEST_F(WaylandDesktop, WhileAnX11WindowIsActiveOurCopyGoesToX11Alone)
{
    WindowManager manager;
    manager.activate(manager.window());
    desktop_->publishClipboard("12*2");
    EXPECT_EQ(pasteOnX11(), "12*2");
    EXPECT_EQ(pasteOnWayland(), "(nobody owns the clipboard)");

    manager.activate(None);
    desktop_->publishClipboard("3*3");
    EXPECT_EQ(pasteOnX11(), "3*3");
    EXPECT_EQ(pasteOnWayland(), "3*3");
    EXPECT_FALSE(changeWithin(300ms));
}

// When an X11 window gets the focus, XWayland's relay (run by the window manager's X11
// client) takes the X11 clipboard to hand it the Wayland one: that is no copy.
TEST_F(WaylandDesktop, TheRelayTakingTheX11ClipboardIsNoCopy)
{
    WindowManager manager;
    manager.takeClipboard();
    EXPECT_EQ(changesWithin(600ms), 0);

    // Another X11 client's copy is one.
    auto owner = ownOnX11("5+5");
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "5+5");
}

// While a Wayland read waits, X11 programs are served: here the owner on the Wayland side
// is a relay that fetches our own X11 copy without passing on its mark.
TEST_F(WaylandDesktop, X11ProgramsAreServedWhileAWaylandReadWaits)
{
    desktop_->publishClipboard("12*2");
    EXPECT_FALSE(changeWithin(300ms));
    compositor_.setSelection({"text/plain"}, [](const std::string& mime, int fd) {
        FILE* xclip = popen("timeout 5 xclip -o -selection clipboard", "r");
        std::string got;
        char buffer[256];
        while (xclip && !feof(xclip)) {
            std::size_t n = fread(buffer, 1, sizeof buffer, xclip);
            got.append(buffer, n);
            if (n == 0)
                break;
        }
        if (xclip)
            pclose(xclip);
        writes(got)(mime, fd);
    });
    ASSERT_TRUE(changeWithin(5s));
    EXPECT_EQ(desktop_->clipboardText(), "12*2");
}

TEST_F(WaylandDesktop, WithoutTheCompositorX11CarriesOn)
{
    compositor_.disconnectClients();
    EXPECT_FALSE(changeWithin(300ms));
    auto owner = ownOnX11("5+5");
    EXPECT_TRUE(changeWithin(5s));
    EXPECT_EQ(desktop_->clipboardText(), "5+5");
    desktop_->publishClipboard("3");
    EXPECT_EQ(pasteOnX11(), "3");
}

TEST(WaylandDesktopOpen, X11AloneWhereNoCompositorWatches)
{
    TestCompositor withoutDataControl({false, false});
    for (const char* wayland : {"", withoutDataControl.socketName().c_str()}) {
        setenv("WAYLAND_DISPLAY", wayland, 1);
        std::string why;
        auto desktop = numora::platform::wayland::openLinuxDesktop(why);
        ASSERT_TRUE(desktop) << why;
        EXPECT_FALSE(dynamic_cast<numora::platform::wayland::WaylandClipboardDesktop*>(desktop.get()))
            << wayland;
    }
    unsetenv("WAYLAND_DISPLAY");
}

} // namespace
