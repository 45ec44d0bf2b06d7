// The clipboard and its viewer chain.
#include "recorder.h"
#include "platform/subset.h"
#include "support/chain_viewer.h"

#include <cstring>

namespace numora::test {
namespace {

using ClipboardTest = PlatformTest;

// These tests drive the Win32 clipboard calls on the headless desktop, both for the program's own
// writes and for copies that desk makes as another program. An own write runs open, empty, set,
// close, and the viewer hears of it inside the close; after a copy by desk the tests call drain()
// before they look at a viewer. watchingProc and writeText share writingText and
// drawnWhileWriting, which is how a notification is placed inside or outside CloseClipboard.
bool writingText = false;
// One entry per WM_DRAWCLIPBOARD that watchingProc gets: the value of writingText at that moment.
// It outlives a single test, so it has to be cleared before use.
std::vector<bool> drawnWhileWriting;

// Passes nothing on to a next viewer, which is enough only while its window is alone in the chain.
LRESULT CALLBACK watchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWCLIPBOARD)
        drawnWhileWriting.push_back(writingText);
    return DefWindowProcA(window, message, wParam, lParam);
}

bool writeText(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // One byte more than the text, zero-filled, so the terminator is there without being copied:
    // "2+3" gets a block of 4 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 1);
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    // Raised around the close alone, so a notification sent by EmptyClipboard or SetClipboardData
    // would be recorded as false.
    writingText = true;
    CloseClipboard();
    writingText = false;
    // GlobalFree answers null on success and the handle itself on failure, so getting the block
    // back means the free was refused.
    EXPECT_EQ(GlobalFree(block), block) << "the block belongs to the clipboard";
    return true;
}

TEST_F(ClipboardTest, OwnWriteNotifiesTheViewerInsideCloseClipboard)
{
    WNDCLASSA c{};
    c.lpfnWndProc = watchingProc;
    c.lpszClassName = "Watcher";
    RegisterClassA(&c);
    HWND watcher = CreateWindowExA(0, "Watcher", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    // Cleared before joining, because joining already sends one notification.
    drawnWhileWriting.clear();
    EXPECT_EQ(SetClipboardViewer(watcher), nullptr);
    EXPECT_EQ(drawnWhileWriting, (std::vector<bool>{false})) << "told when joining";
    ASSERT_TRUE(writeText("2+3"));
    // No drain() comes between the write and this check, so the message must have been sent
    // directly and not posted.
    EXPECT_EQ(drawnWhileWriting, (std::vector<bool>{false, true}));
    EXPECT_EQ(desk->systemClipboard(), "2+3");
    EXPECT_EQ(platform::clipboardBlock(CF_TEXT),
              (std::vector<unsigned char>{'2', '+', '3', 0}));
}

TEST_F(ClipboardTest, OpeningIsExclusiveAndWritingNeedsItOpen)
{
    HGLOBAL block = GlobalAlloc(GHND, 1);
    EXPECT_FALSE(EmptyClipboard());
    // The refusal leaves ownership with the caller, which is why the block can and must still be
    // freed at the end.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
    EXPECT_TRUE(CloseClipboard());
    // The refused second open did not nest: a single close had already ended the first one.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GlobalFree(block), nullptr) << "never given to the clipboard";
}

TEST_F(ClipboardTest, AWindowThatEndsWithTheClipboardOpenLeavesItClosed)
{
    HWND owner = makeWindow();
    HWND other = makeWindow();
    ASSERT_TRUE(OpenClipboard(owner));
    // This window never opened the clipboard; destroying it first shows that the closing depends
    // on the window given to OpenClipboard.
    ASSERT_TRUE(DestroyWindow(other));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "another window's end leaves it open";
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the owner's end closed it";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, OtherProgramsTextIsOfferedAsCfText)
{
    headless::ChainViewer viewer;
    viewer.join();
    struct Row {
        const char* name;
        // No value means a copy without any text. That differs from an empty text, which still
        // offers CF_TEXT as a block of one byte.
        std::optional<std::string> copied;
    };
    // In the third row the literal is split so that the 2 is not read as part of the octal escape,
    // and the length 3 keeps the bytes from the zero on.
    const Row rows[] = {
        {"expression", "2*(3+4)"},
        {"empty text", ""},
        {"bytes after a zero", std::string("1\0" "2", 3)},
        {"a picture", std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.copied)
            desk->copyText(*row.copied);
        else
            desk->copyNonText();
        drain();
        ASSERT_FALSE(viewer.notifications().empty()) << row.name;
        std::optional<std::string> expected = row.copied;
        // Viewers see the text up to its first zero, here "1"; without a zero, find gives npos and
        // substr keeps the whole text.
        if (expected)
            expected = expected->substr(0, expected->find('\0'));
        EXPECT_EQ(viewer.notifications().back(), expected) << row.name;
        EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), row.copied.has_value()) << row.name;
        if (row.copied) {
            ASSERT_TRUE(OpenClipboard(nullptr)) << row.name;
            // The block keeps every copied byte plus a terminator, also those behind a zero: 3
            // bytes give 4, the empty text gives 1.
            EXPECT_EQ(GlobalSize(GetClipboardData(CF_TEXT)), row.copied->size() + 1) << row.name;
            // Opening is exclusive, so the next row's OpenClipboard would fail without this.
            CloseClipboard();
        }
    }
}

// Registered formats are the session's: one number per name in any case, from 0xC000 on,
// kept when the subset starts afresh on a new desktop.
TEST_F(ClipboardTest, RegisteredFormatsAreNumberedByName)
{
    const UINT first = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatA("canincludeinclipboardhistory"), first);
    const UINT other = RegisterClipboardFormatA("Clipboard Viewer Ignore");
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(other, first);
    desk = &headless::reset();
    EXPECT_EQ(RegisterClipboardFormatA("CanIncludeInClipboardHistory"), first);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(std::string(256, 'x').c_str()), 0u) << "longer than an atom";
    // The limit is inclusive: 255 characters are accepted, 256 are not.
    EXPECT_NE(RegisterClipboardFormatA(std::string(255, 'x').c_str()), 0u);
    // Another program's copy offers text alone.
    desk->copyText("4711");
    MSG none{};
    PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(first));
}

TEST_F(ClipboardTest, EveryViewerOfTheChainHearsOfAChange)
{
    headless::ChainViewer first, second;
    first.join();
    second.join();
    // A viewer that joins becomes the head and keeps the former head as its next, so a change
    // travels from second to first.
    EXPECT_EQ(second.next(), first.handle());
    // Told when joining; second, told when it joined, did not know first yet.
    EXPECT_EQ(first.notifications().size(), 1u);
    EXPECT_EQ(second.notifications().size(), 1u);
    desk->copyText("1+1");
    drain();
    EXPECT_EQ(first.notifications().back(), "1+1");
    EXPECT_EQ(second.notifications().back(), "1+1");
    // One for joining and one for the copy: the change is passed along exactly once.
    EXPECT_EQ(first.notifications().size(), 2u);
}

TEST_F(ClipboardTest, LeavingTheChainIsPassedAlongToWhoeverPointsAtTheLeaver)
{
    headless::ChainViewer first, second, third;
    first.join();
    second.join();
    third.join(); // third -> second -> first
    second.leave();
    // The pair is the leaver and its successor; third pointed at the leaver, so it takes the
    // successor as its next.
    EXPECT_EQ(third.chainChanges(),
              (std::vector<std::pair<HWND, HWND>>{{second.handle(), first.handle()}}));
    EXPECT_EQ(third.next(), first.handle());
    EXPECT_TRUE(first.chainChanges().empty()) << "third stopped the message";
    third.leave(); // the head leaves: nobody points at it
    EXPECT_EQ(platform::clipboardViewer(), first.handle());
    first.leave();
    EXPECT_EQ(platform::clipboardViewer(), nullptr);
    // Still the one change from before: third was told neither of its own leaving nor of first's.
    EXPECT_EQ(third.chainChanges().size(), 1u);
}

TEST_F(ClipboardTest, AViewerThatPointsAtItselfDoesNotOverflowTheStack)
{
    headless::ChainViewer viewer;
    viewer.join();
    viewer.join(); // now its next viewer is itself
    desk->copyText("x");
    drain();
    // Each notification is passed on to the same viewer again. The exact number is left open; what
    // counts is that the passing ends and the test returns.
    EXPECT_GT(viewer.notifications().size(), 2u);
}

} // namespace
} // namespace numora::test
