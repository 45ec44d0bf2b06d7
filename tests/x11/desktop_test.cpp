// The X11 desktop by itself, against other programs on a virtual display: text leaves and
// arrives byte for byte in every form and size, silence and pictures have their defined
// outcomes, and our own clipboard writes are not reported back as changes.
#include "platform/x11/x11desktop.h"
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "xsupport.h"

#include <filesystem>
#include <thread>

namespace {

using namespace numora::xtest;
using numora::platform::Desktop;
using numora::platform::DesktopEvent;

const std::string xtool = NUMORA_XTOOL;

// Every byte value, zero included, a few times over, and a line break inside.
std::string allBytes(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 256));
    return bytes;
}

class XDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        desktop_ = numora::platform::x11::openDisplayDesktop(why);
        ASSERT_TRUE(desktop_) << why;
    }

    // Takes what the desktop has to tell, without waiting for more.
    void drain()
    {
        DesktopEvent event;
        while (desktop_->pollEvent(event))
            events_.push_back(event);
    }

    int changes() const
    {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [](const DesktopEvent& e) {
            return e.kind == DesktopEvent::Kind::clipboardChanged;
        }));
    }

    // Another program reads the clipboard while the desktop serves it.
    RunResult pasteWhileServing(const char* target)
    {
        ChildOptions options;
        options.captureOutput = true;
        Child xclip({"xclip", "-o", "-selection", "clipboard", "-t", target}, options);
        const auto end = Clock::now() + 60s;
        while (xclip.running() && Clock::now() < end) {
            drain();
            xclip.takeWaitingOutput();
            std::this_thread::sleep_for(1ms);
        }
        RunResult result;
        result.output = xclip.output(1s);
        result.status = xclip.waitExit(1s);
        return result;
    }

    std::optional<std::string> fetchFrom(const char* mode, const std::string& bytes)
    {
        std::string file = writeTempFile(bytes);
        ChildOptions options;
        options.captureOutput = true;
        Child owner({xtool, "own", mode, file}, options);
        bool owned = owner.readLine() == "owned";
        std::filesystem::remove(file);
        if (!owned) {
            ADD_FAILURE() << "the owner did not start";
            return std::nullopt;
        }
        return desktop_->clipboardText();
    }

    std::unique_ptr<Desktop> desktop_;
    std::vector<DesktopEvent> events_;
};

TEST_F(XDesktop, PublishedBytesReachOtherProgramsUnchanged)
{
    const std::string text = allBytes(1000);
    desktop_->publishClipboard(text);
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT"}) {
        RunResult pasted = pasteWhileServing(target);
        EXPECT_EQ(pasted.status, 0) << target;
        EXPECT_TRUE(pasted.output == text) << target << ": " << pasted.output.size() << " bytes";
    }
}

TEST_F(XDesktop, LargePublishedTextGoesOutInPieces)
{
    const std::string text = allBytes(20u * 1024 * 1024 + 17);
    desktop_->publishClipboard(text);
    RunResult pasted = pasteWhileServing("UTF8_STRING");
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output.size(), text.size());
    EXPECT_TRUE(pasted.output == text);
}

TEST_F(XDesktop, FetchesTextInEveryFormUnchanged)
{
    const std::string text = allBytes(3000);
    for (const char* mode : {"text", "string", "textonly"})
        EXPECT_EQ(fetchFrom(mode, text), text) << mode;
    const std::string large = allBytes(5u * 1024 * 1024 + 3);
    std::optional<std::string> fetched = fetchFrom("incr", large);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->size(), large.size());
    EXPECT_TRUE(*fetched == large);
    EXPECT_EQ(fetchFrom("text", ""), std::string());
}

TEST_F(XDesktop, NoTextIsNoneAndASilentOwnerGivesEmptyText)
{
    EXPECT_EQ(fetchFrom("image", "\x89PNG"), std::nullopt);
    EXPECT_EQ(fetchFrom("silent", "1+1"), std::string());
    // Still working afterwards.
    EXPECT_EQ(fetchFrom("text", "2+2"), "2+2");
}

TEST_F(XDesktop, OwnWritesAreNotReportedButOthersAre)
{
    desktop_->publishClipboard(std::string("14"));
    EXPECT_EQ(desktop_->clipboardText(), "14");
    std::string file = writeTempFile("1+1");
    Child xclip({"xclip", "-selection", "clipboard", "-i", file});
    ASSERT_EQ(xclip.waitExit(), 0);
    ASSERT_TRUE(eventually([&] {
        drain();
        return changes() > 0;
    }));
    // The owner's answer comes after every event from before it, the echo of our own
    // write among them: all of them are in now.
    EXPECT_TRUE(eventually([&] { return desktop_->clipboardText() == "1+1"; }));
    drain();
    EXPECT_EQ(changes(), 1);
    std::filesystem::remove(file);
}

} // namespace

// ---------------------------------------------------------------- text and resolution

namespace {

// Error box lines at 6 pixels per byte, as the "fixed" font draws them.
std::vector<std::string> wrapped(const std::string& text, int columns)
{
    return numora::platform::x11::wrapText(text, 6 * columns, [](std::string_view s) {
        return 6 * static_cast<int>(s.size());
    });
}

TEST(X11Text, ErrorTextWrapsAtWordBoundaries)
{
    struct Row {
        std::string text;
        int columns;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"Cannot find the font in /home/user/numora", 30,
         {"Cannot find the font in", "/home/user/numora"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 6, {"one", "two", "three"}},
        {"abcdefghijklmnopqrstuvwxyz and", 10, {"abcdefghij", "klmnopqrst", "uvwxyz and"}},
        {"in /usr/local/share/numora/font.bmp", 20, {"in", "/usr/local/share/", "numora/font.bmp"}},
        {"/a/bcdefghijklmnopqrstuvwxyz", 10, {"/a/bcdefgh", "ijklmnopqr", "stuvwxyz"}},
        {"a\nb\r\nc\rd", 10, {"a", "b", "c", "d"}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"ends in a break\n", 40, {"ends in a break"}},
        {"", 10, {""}},
        {"two  spaces stay", 40, {"two  spaces stay"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(wrapped(row.text, row.columns), row.lines) << row.text << " at " << row.columns;

    // A long message: no line too wide, nothing lost, and only the word that is wider
    // than a line cut, between its folders.
    const std::string text = "Cannot find the font in /tmp/numora-x11-Ab3dEf/a-folder-with-a-long-"
                             "name/and-another-one-below-it, /usr/local/share/numora: font.bmp";
    EXPECT_EQ(wrapped(text, 40),
              (std::vector<std::string>{"Cannot find the font in", "/tmp/numora-x11-Ab3dEf/",
                                        "a-folder-with-a-long-name/",
                                        "and-another-one-below-it,",
                                        "/usr/local/share/numora: font.bmp"}));
}

TEST(X11Text, ResolutionFromXftDpiElseTheScreensSize)
{
    using numora::platform::x11::ScreenSize;
    struct Row {
        const char* resources;
        ScreenSize size;
        std::int32_t dotsPerInch;
    };
    const ScreenSize unmeasured{1024, 0, 768, 0};
    const Row rows[] = {
        {"Xft.dpi:\t192\n", unmeasured, 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144.4\n", unmeasured, 144},
        {"*dpi:\t120\n", unmeasured, 120},
        {"Xft.dpi:\tlarge\n", {1920, 508, 1080, 286}, 96},
        {"Xft.dpi:\t-5\n", unmeasured, 96},
        {nullptr, {3840, 600, 2160, 340}, 162},
        {nullptr, {1024, 271, 768, 203}, 96},
        {nullptr, {1024, 271, 768, 0}, 96},
        {"", unmeasured, 96},
    };
    for (const Row& row : rows)
        EXPECT_EQ(numora::platform::x11::dotsPerInchOf(row.resources, row.size), row.dotsPerInch)
            << (row.resources ? row.resources : "(none)") << " " << row.size.widthPixels;
}

} // namespace
