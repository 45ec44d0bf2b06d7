// The X11 desktop with the Wayland clipboard watched beside it, on a virtual X display and
// the tests' compositor: copies on either side are announced once, also when XWayland
// passes them across, our copy reaches X11 and Wayland programs alike and is not
// announced, and when the compositor goes X11 carries on alone.
#include "platform/wayland/waylanddesktop.h"
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "../x11/xsupport.h"
#include "compositor.h"

#include <X11/Xatom.h>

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

const std::string xtool = NUMORA_XTOOL;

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

    // An X11 program takes the clipboard with text.
    std::unique_ptr<Child> ownOnX11(const std::string& text)
    {
        file_ = writeTempFile(text);
        ChildOptions options;
        options.captureOutput = true;
        auto owner = std::make_unique<Child>(std::vector<std::string>{xtool, "own", "text", file_},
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
        if (!file_.empty())
            std::filesystem::remove(file_);
    }

    TestCompositor compositor_{{}};
    std::unique_ptr<Desktop> desktop_;
    std::string file_;
};

// Each copy is announced once, wherever it was made and however XWayland passes it on.
TEST_F(WaylandDesktop, EachCopyIsAnnouncedOnce)
{
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("6*7"));
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "6*7");

    // An X11 program without the focus: XWayland passes nothing on; read on X11.
    auto owner = ownOnX11("5+5");
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "5+5");

    // An X11 program's copy that XWayland passes on to the compositor (the two sides'
    // texts differ here only to tell which one was read).
    Inspector x11;
    Window other = XCreateSimpleWindow(x11.display(), x11.root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(x11.display(), "CLIPBOARD", False);
    XSetSelectionOwner(x11.display(), clipboard, other, CurrentTime);
    XFlush(x11.display());
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("8*2"));
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "8*2");

    // A Wayland copy that XWayland passes on to X11.
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("2*2"));
    XSetSelectionOwner(x11.display(), clipboard, other, CurrentTime);
    XFlush(x11.display());
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "2*2");
    XDestroyWindow(x11.display(), other);
    XFlush(x11.display());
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

// When an X11 window gets the focus, XWayland's bridge (run by the window manager's X11
// client) takes the X11 clipboard to hand it the Wayland one: that is no copy.
TEST_F(WaylandDesktop, TheBridgeTakingTheX11ClipboardIsNoCopy)
{
    Inspector manager;
    Display* d = manager.display();
    Window check = XCreateSimpleWindow(d, manager.root(), 0, 0, 1, 1, 0, 0, 0);
    Window bridge = XCreateSimpleWindow(d, manager.root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(d, manager.root(), supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), bridge, CurrentTime);
    XFlush(d);
    EXPECT_EQ(changesWithin(600ms), 0);

    // Another X11 client's copy is one.
    auto owner = ownOnX11("5+5");
    EXPECT_EQ(changesWithin(600ms), 1);
    EXPECT_EQ(desktop_->clipboardText(), "5+5");
    XDeleteProperty(d, manager.root(), supporting);
    XDestroyWindow(d, check);
    XDestroyWindow(d, bridge);
    XFlush(d);
}

// While a Wayland read waits, X11 programs are served: here the owner on the Wayland side
// is a bridge that fetches our own X11 copy without passing on its mark.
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
