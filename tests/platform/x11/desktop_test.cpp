// The X11 desktop by itself, against other programs on a virtual display: text leaves
// byte for byte and its first line arrives so in every form and size, silence and
// pictures have their defined outcomes, copies marked as secret give no text, broken
// answers end within the read's deadline, our own clipboard writes are not reported back
// as changes, and a burst of changes is one read.
#include "platform/x11/displaydesktop.h"
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "support/buildpaths.h"
#include "xsupport.h"

#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace numora::xtest;
using numora::platform::Desktop;
using numora::platform::DesktopEvent;

const std::string xtool = numora::buildpaths::xtool;

// Every byte value, zero included, a few times over, and a line break inside.
std::string allBytes(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 256));
    return bytes;
}

// Every byte value that can stand in a line (all but zero, CR and LF), a few times over.
std::string lineBytes(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        char c = static_cast<char>(i * 7 % 256);
        if (c != '\0' && c != '\r' && c != '\n')
            bytes.push_back(c);
    }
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

    // What the desktop reads from an owner serving bytes as mode says, read after read.
    std::vector<std::optional<std::string>> fetchesFrom(const char* mode, const std::string& bytes,
                                                        int reads)
    {
        std::string file = writeTempFile(bytes);
        ChildOptions options;
        options.captureOutput = true;
        Child owner({xtool, "own", mode, file}, options);
        bool owned = owner.readLine() == "owned";
        std::filesystem::remove(file);
        std::vector<std::optional<std::string>> texts;
        if (!owned) {
            ADD_FAILURE() << "the owner did not start";
            return texts;
        }
        for (int i = 0; i < reads; ++i)
            texts.push_back(desktop_->clipboardText());
        return texts;
    }

    std::optional<std::string> fetchFrom(const char* mode, const std::string& bytes)
    {
        auto texts = fetchesFrom(mode, bytes, 1);
        return texts.empty() ? std::nullopt : texts.front();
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

TEST_F(XDesktop, FetchesTheFirstLineInEveryFormUnchanged)
{
    const std::string line = lineBytes(3000);
    for (const char* mode : {"text", "string", "textonly"})
        EXPECT_EQ(fetchFrom(mode, line), line) << mode;
    const std::string large = lineBytes(5u * 1024 * 1024 + 3);
    std::optional<std::string> fetched = fetchFrom("incr", large);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->size(), large.size());
    EXPECT_TRUE(*fetched == large);
    EXPECT_EQ(fetchFrom("text", ""), std::string());
}

// Only the first line is ever used, so only it is kept, whatever follows and however it
// arrives; of a longer line than the program compiles, one byte more than it takes.
TEST_F(XDesktop, KeepsOnlyTheFirstLine)
{
    const std::string rest = allBytes(3u * 1024 * 1024);
    struct Row {
        const char* mode;
        std::string copied;
        std::string kept;
    };
    const std::vector<Row> rows = {
        {"text", "2*3\n" + rest, "2*3"},
        {"incr", "2*3\r\n" + rest, "2*3"},
        {"text", "2*3\r" + rest, "2*3"},
        {"incr", std::string("2*3\0", 4) + rest, "2*3"},
        {"text", "\n" + rest, ""},
        {"incr", std::string(numora::platform::clipboardLineKept + 4096, '7') + "\n2",
         std::string(numora::platform::clipboardLineKept, '7')},
    };
    for (const Row& row : rows) {
        std::optional<std::string> fetched = fetchFrom(row.mode, row.copied);
        ASSERT_TRUE(fetched) << row.mode;
        EXPECT_EQ(fetched->size(), row.kept.size()) << row.mode;
        EXPECT_TRUE(*fetched == row.kept) << row.mode;
    }
}

// Changes announced before a read are covered by it: a burst of them is not read again.
TEST_F(XDesktop, ChangesAnnouncedBeforeAReadAreCoveredByIt)
{
    std::string file = writeTempFile("5*5");
    ChildOptions options;
    options.captureOutput = true;
    Child owner({xtool, "burst", "text", "50", file}, options);
    ASSERT_EQ(owner.readLine(), "owned");
    ASSERT_EQ(owner.readLine(), "done");
    EXPECT_EQ(desktop_->clipboardText(), "5*5");
    drain();
    EXPECT_EQ(changes(), 0);
    std::filesystem::remove(file);
}

// While a read waits for a silent owner, its own further changes are covered by the wait;
// the change of another owner is not lost: it is read next.
TEST_F(XDesktop, ABurstOfASilentOwnerIsOneWaitAndAnotherOwnersChangeIsKept)
{
    std::string file = writeTempFile("6*6");
    ChildOptions options;
    options.captureOutput = true;
    Child silent({xtool, "burst", "silent", "40", file}, options);
    ASSERT_EQ(silent.readLine(), "owned");
    // The 40 changes, 10 ms apart, fall within the one-second wait. No text came of it,
    // so what the owner copied meanwhile is read once more: one change, not 40.
    EXPECT_EQ(desktop_->clipboardText(), std::string());
    ASSERT_EQ(silent.readLine(), "done");
    drain();
    EXPECT_EQ(changes(), 1);

    std::string other = writeTempFile("7*7");
    Child later({"sh", "-c", "sleep 0.3; exec xclip -selection clipboard -i " + other});
    EXPECT_EQ(desktop_->clipboardText(), std::string()) << "the silent owner is asked first";
    ASSERT_TRUE(eventually([&] {
        drain();
        return changes() > 1;
    }));
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(desktop_->clipboardText(), "7*7");
    EXPECT_EQ(later.waitExit(), 0);
    std::filesystem::remove(file);
    std::filesystem::remove(other);
}

TEST_F(XDesktop, NoTextIsNoneAndASilentOwnerGivesEmptyText)
{
    EXPECT_EQ(fetchFrom("image", "\x89PNG"), std::nullopt);
    EXPECT_EQ(fetchFrom("silent", "1+1"), std::string());
    // Still working afterwards.
    EXPECT_EQ(fetchFrom("text", "2+2"), "2+2");
}

// TARGETS says which text to ask for and whether a password manager marked the copy as
// secret; a mark that never comes counts as secret. Owners that refuse TARGETS are asked
// for the text all the same.
TEST_F(XDesktop, CopiesMarkedAsSecretGiveNoText)
{
    struct Row {
        const char* mode;
        std::optional<std::string> text;
    };
    const std::vector<Row> rows = {
        {"secret", std::nullopt},
        {"hintsilent", std::nullopt},
        {"hinted", "4711"},
        {"notargets", "4711"},
        {"text", "4711"},
    };
    for (const Row& row : rows) {
        const auto start = Clock::now();
        EXPECT_EQ(fetchFrom(row.mode, "4711"), row.text) << row.mode;
        EXPECT_LT(Clock::now() - start, 5s) << row.mode;
    }
}

// An owner that answers TARGETS only after the read gave up on it answers into a property
// that is no longer ours to read: that late answer is no refusal of the next read's
// TARGETS, which would skip the secret mark and ask for the text straight away.
TEST_F(XDesktop, ALateAnswerDoesNotHideTheSecretMark)
{
    auto texts = fetchesFrom("slowsecret", "4711", 2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string()) << "TARGETS comes after the deadline";
    EXPECT_EQ(texts[1], std::nullopt);
}

// Owners that answer in a way no text can come of: each has its outcome within the read's
// one deadline, and the next copy is read as usual.
TEST_F(XDesktop, BrokenAnswersEndTheReadWithinItsDeadline)
{
    struct Row {
        const char* mode;
        std::optional<std::string> text;
    };
    const std::vector<Row> rows = {
        {"format32", std::nullopt},  {"unwritten", std::nullopt}, {"stall", std::string()},
        {"dyingincr", std::string()}, {"incr32", std::string()},   {"drip", std::string()},
    };
    for (const Row& row : rows) {
        const auto start = Clock::now();
        EXPECT_EQ(fetchFrom(row.mode, "1+1" + std::string(100, ' ')), row.text) << row.mode;
        EXPECT_LT(Clock::now() - start, 3s) << row.mode;
        EXPECT_EQ(fetchFrom("text", "2+2"), "2+2") << "after " << row.mode;
    }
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
