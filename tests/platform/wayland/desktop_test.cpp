// The X11 desktop with the Wayland clipboard watched beside it, on a virtual X display and
// the tests' compositor: Wayland copies are announced and read, X11's own notices are not
// passed on while the watch runs, our copy reaches X11 and Wayland programs alike and is
// not announced, and when the compositor goes X11 carries on alone.
#include "platform/wayland/waylanddesktop.h"
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "../x11/xsupport.h"
#include "compositor.h"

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

TEST_F(WaylandDesktop, WaylandCopiesAreAnnouncedAndX11NoticesAreNot)
{
    compositor_.setSelection({"text/plain;charset=utf-8"}, writes("6*7"));
    ASSERT_TRUE(changeWithin(5s));
    EXPECT_EQ(desktop_->clipboardText(), "6*7");

    // XWayland would bring this copy into the compositor's clipboard, when its program
    // has the focus; X11's own notice of it is not a second announcement.
    auto owner = ownOnX11("5+5");
    EXPECT_FALSE(changeWithin(500ms));
    EXPECT_EQ(desktop_->clipboardText(), "6*7");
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
