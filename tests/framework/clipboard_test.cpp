// Clipboard text transfer and the viewer's part in the chain, on the headless desktop.
#include "platform/headless/headless.h"
#include "platform/subset.h"
#include "framework/clipboard.h"
#include "support/chain_viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace numora {
namespace {

using Bytes = std::vector<unsigned char>;

// Drives setClipboardText, getClipboardText and CClipboardViewer against a simulated desktop that
// the fixture resets for each test. The text tests either lay raw blocks on the clipboard with the
// Win32 calls and compare what the reader returns, or write through setClipboardText and look at
// the stored block. The chain tests build on the same fixture: they add a window whose procedure
// hands messages to the viewer through the global pointer `hosted`, and a ChainViewer records what
// is passed on. That ChainViewer has to join before the viewer starts watching, because the latest
// window to join becomes the head of the chain.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Puts a CF_TEXT block of exactly these bytes on the clipboard, as a careless program might.
void placeBlock(const Bytes& block)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops the formats of the previous copy, so that a table of blocks can be run row after row
    // without one row seeing another's data.
    EmptyClipboard();
    // The size is taken as it is, with no room added for a terminator. Size 0 is a case of its own
    // and must still give a handle.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, block.size());
    ASSERT_NE(memory, nullptr);
    if (!block.empty())
        std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    // From here the clipboard owns the memory, so it is not freed in this helper.
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

class ClipboardText : public ::testing::Test {
protected:
    void SetUp() override { desk = &headless::reset(); }

    // The system takes in another program's copy when it next looks at its queue.
    void settle()
    {
        MSG none{};
        // PM_NOREMOVE leaves queued messages where they are, so the look has no effect on what the
        // test does next.
        PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE);
    }

    headless::HeadlessDesktop* desk = nullptr;
};

TEST_F(ClipboardText, WritingPutsTheBytesAndOneZeroByte)
{
    // The explicit length 3 keeps the zero byte inside the text; built from the bare literal, the
    // string would end after "a".
    const std::vector<std::string> texts = {
        "2+3", "", std::string("a\0b", 3), std::string(5000, 'x'), "\xFF\x80"};
    for (const std::string& text : texts) {
        EXPECT_TRUE(setClipboardText(text, CF_TEXT)) << text.size() << " bytes";
        Bytes expected = bytesOf(text);
        // The terminator is added whatever the text holds: "" gives the single byte 0, and "a\0b"
        // gives four bytes, a 0 b 0.
        expected.push_back(0);
        EXPECT_EQ(platform::clipboardBlock(CF_TEXT), expected) << text.size() << " bytes";
    }
}

TEST_F(ClipboardText, ReadingTakesTheTextUpToItsZeroByte)
{
    struct Row {
        const char* name;
        Bytes block;
        std::string text;
    };
    // Blocks that contain zero bytes are built with an explicit length, since a plain literal
    // would lose everything from the first zero on. The block "abc" without a zero gives up its
    // last byte, so only "ab" is read. A block of size 0 has no last byte to give up and reads as
    // empty.
    const std::vector<Row> rows = {
        {"terminated text", bytesOf(std::string("abc\0", 4)), "abc"},
        {"only the terminator", Bytes{0}, ""},
        {"block larger than its text", bytesOf(std::string("ab\0cd\0\0", 7)), "ab"},
        {"no terminator: the last byte stands for it", bytesOf("abc"), "ab"},
        {"block of size 0", Bytes{}, ""},
        {"bytes above 127 as they are", bytesOf(std::string("\xE4\x01\xFF\0", 4)), "\xE4\x01\xFF"},
    };
    for (const Row& row : rows) {
        placeBlock(row.block);
        EXPECT_EQ(getClipboardText(CF_TEXT), row.text) << row.name;
    }
}

TEST_F(ClipboardText, ReadingKeepsTheFirstLineOnly)
{
    struct Row {
        const char* name;
        Bytes block;
        // The most bytes the reader may return; SIZE_MAX sets no limit in practice.
        std::size_t keep;
        std::string text;
    };
    // Whichever end comes first wins: the zero byte, CR, LF or the limit. In "1\0+1\n" the zero at
    // index 1 comes before the LF at index 4, so the text is "1". With a limit of 3, "12345" is
    // cut to "123", while "123" fits exactly and loses nothing.
    const std::vector<Row> rows = {
        {"ended by LF", bytesOf(std::string("1+1\n2\0", 6)), SIZE_MAX, "1+1"},
        {"ended by CR LF", bytesOf(std::string("1+1\r\n2\0", 7)), SIZE_MAX, "1+1"},
        {"ended by CR", bytesOf(std::string("1+1\r2\0", 6)), SIZE_MAX, "1+1"},
        {"an empty first line", bytesOf(std::string("\n2\0", 3)), SIZE_MAX, ""},
        {"a zero byte before the line end", bytesOf(std::string("1\0+1\n\0", 6)), SIZE_MAX, "1"},
        {"longer than kept", bytesOf(std::string("12345\n\0", 7)), 3, "123"},
        {"as long as kept", bytesOf(std::string("123\n\0", 5)), 3, "123"},
    };
    for (const Row& row : rows) {
        placeBlock(row.block);
        EXPECT_EQ(getClipboardText(CF_TEXT, row.keep), row.text) << row.name;
    }
}

TEST_F(ClipboardText, ReadingWhatOtherProgramsCopied)
{
    EXPECT_EQ(getClipboardText(CF_TEXT), "") << "nothing copied yet";
    desk->copyText("1+1\r\n2");
    // Without this look at the queue the other program's copy might not have been taken in when
    // the read comes.
    settle();
    EXPECT_EQ(getClipboardText(CF_TEXT), "1+1") << "the first line";
    desk->copyNonText();
    settle();
    EXPECT_EQ(getClipboardText(CF_TEXT), "") << "a picture is no text";
}

// An owner that promised its text for later and never gave it (it ended, or hung until
// the system gave up): the clipboard offers CF_TEXT, and GetClipboardData answers NULL.
TEST_F(ClipboardText, ATextItsOwnerNeverGivesIsNoText)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // A null handle announces the format without data. The clipboard was opened without a window,
    // so there is no owner that could be asked for the text later.
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_EQ(GetClipboardData(CF_TEXT), nullptr) << "the fault this test is about";
    CloseClipboard();

    // Starts with a value the read cannot return here, so that the empty string below shows the
    // call really came back with a result.
    std::string text = "unread";
    EXPECT_NO_THROW(text = getClipboardText(CF_TEXT));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(OpenClipboard(nullptr)) << "the read left the clipboard closed";
    CloseClipboard();
    placeBlock(bytesOf(std::string("1+1\0", 4)));
    EXPECT_EQ(getClipboardText(CF_TEXT), "1+1") << "the next copy is read as usual";
}

// Password managers mark a secret copy with a registered format. A marked copy has no
// text for the program, and the program leaves the clipboard as it is.
TEST_F(ClipboardText, ACopyMarkedSecretHasNoText)
{
    // Both are DWORDs in little-endian byte order, 0 and 1.
    const Bytes zero{0, 0, 0, 0};
    const Bytes one{1, 0, 0, 0};
    struct Row {
        const char* name;
        const char* mark; // the registered format's name; none: an unmarked copy
        std::optional<Bytes> value; // none: promised and never given
        std::string text;
    };
    // The first two marks hide the text by being present, whatever their value. The history mark
    // is judged by its value: a full DWORD other than 0 allows the text, while 0, a short block or
    // a value never given hides it. The bytes 0, 0, 0, 0x80 make 0x80000000, so looking at the
    // first byte alone would wrongly take it for 0.
    const std::vector<Row> rows = {
        {"unmarked", nullptr, Bytes{}, "4711"},
        {"excluded from monitors", "ExcludeClipboardContentFromMonitorProcessing", zero, ""},
        {"excluded from monitors, whatever it holds", "ExcludeClipboardContentFromMonitorProcessing",
         one, ""},
        {"ignored by viewers", "Clipboard Viewer Ignore", one, ""},
        {"a mark's name in another case", "clipboard viewer ignore", Bytes{}, ""},
        {"kept out of the history", "CanIncludeInClipboardHistory", zero, ""},
        {"allowed in the history", "CanIncludeInClipboardHistory", one, "4711"},
        {"allowed in the history, any value but 0", "CanIncludeInClipboardHistory",
         Bytes{0, 0, 0, 0x80}, "4711"},
        {"a history value shorter than a DWORD", "CanIncludeInClipboardHistory", Bytes{1, 0},
         ""},
        {"a history value never given", "CanIncludeInClipboardHistory", std::nullopt, ""},
    };
    // Includes the terminator, because the whole block is compared again after the read.
    const Bytes pin = bytesOf(std::string("4711\0", 5));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Windows compares registered format names without regard to case, so the lower-case row
        // gets the same format number as the usual spelling. 0 stands for an unmarked copy.
        const UINT mark = row.mark ? RegisterClipboardFormatA(row.mark) : 0;
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL text = GlobalAlloc(GMEM_FIXED, pin.size());
        std::memcpy(GlobalLock(text), pin.data(), pin.size());
        GlobalUnlock(text);
        SetClipboardData(CF_TEXT, text);
        if (mark != 0) {
            // Stays null when the row has no value, which announces the mark without data. An
            // empty value is different: it gives a real block of size 0.
            HGLOBAL value = nullptr;
            if (row.value) {
                value = GlobalAlloc(GMEM_FIXED, row.value->size());
                if (!row.value->empty())
                    std::memcpy(GlobalLock(value), row.value->data(), row.value->size());
                GlobalUnlock(value);
            }
            SetClipboardData(mark, value);
        }
        CloseClipboard();

        EXPECT_EQ(getClipboardText(CF_TEXT), row.text);
        EXPECT_EQ(platform::clipboardBlock(CF_TEXT), pin) << "the copy stays on the clipboard";
        if (mark != 0) {
            EXPECT_TRUE(IsClipboardFormatAvailable(mark)) << "and so does its mark";
            // A mark that was only promised has no block to compare; that it is still offered is
            // all that can be checked.
            if (row.value) {
                EXPECT_EQ(platform::clipboardBlock(mark), row.value);
            }
        }
    }
}

TEST_F(ClipboardText, AClipboardHeldOpenIsLeftAlone)
{
    ASSERT_TRUE(setClipboardText("before", CF_TEXT));
    headless::ChainViewer other; // any window of another program
    ASSERT_TRUE(OpenClipboard(other.handle()));
    EXPECT_FALSE(setClipboardText("after", CF_TEXT));
    // A read that cannot open the clipboard gives no text, not the text it held before.
    EXPECT_EQ(getClipboardText(CF_TEXT), "");
    CloseClipboard();
    // The refused write must not have emptied the clipboard either, so the first text is still
    // there.
    EXPECT_EQ(getClipboardText(CF_TEXT), "before");
}

// The viewer acts for a window of its own test class.
CClipboardViewer* hosted = nullptr;

// Messages that arrive while the window is being created find `hosted` null and get the default
// treatment, as do those the viewer answers with false.
LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hosted != nullptr && hosted->handleMessage(hwnd, msg, wParam, lParam))
        return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ClipboardViewerChain : public ClipboardText {
protected:
    void SetUp() override
    {
        // Must come first: the class and the window below belong to the fresh desktop, and
        // registering the same class name for each test relies on the reset.
        ClipboardText::SetUp();
        WNDCLASSA host{};
        host.lpfnWndProc = hostProc;
        host.lpszClassName = "ViewerHost";
        ASSERT_NE(RegisterClassA(&host), 0);
        window = CreateWindowExA(0, "ViewerHost", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Set only once the window exists, so the viewer sees none of the messages of its
        // creation.
        hosted = &viewer;
    }
    // Runs before the fixture's members are destroyed, so the window procedure cannot reach a
    // viewer that is gone.
    void TearDown() override { hosted = nullptr; }

    CClipboardViewer viewer;
    HWND window = nullptr;
};

TEST_F(ClipboardViewerChain, JoinsBeforeTheNextViewerAndLeaves)
{
    headless::ChainViewer next;
    next.join();
    int changes = 0;
    viewer.startWatching(window, [&] { ++changes; });
    EXPECT_EQ(viewer.getHandle(), window);
    EXPECT_EQ(viewer.next(), next.handle());
    EXPECT_EQ(platform::clipboardViewer(), window);
    EXPECT_EQ(changes, 0) << "the notification of joining finds no callback";

    EXPECT_TRUE(viewer.stopWatching());
    EXPECT_EQ(platform::clipboardViewer(), next.handle());
}

TEST_F(ClipboardViewerChain, ChangeWithoutCallbackOnlyPassesOn)
{
    headless::ChainViewer next;
    next.join();
    viewer.startWatching(window, nullptr);
    // Counted after both have joined, because joining may already have caused notifications.
    const size_t before = next.notifications().size();
    EXPECT_TRUE(viewer.handleMessage(window, WM_DRAWCLIPBOARD, 0, 0));
    EXPECT_EQ(next.notifications().size(), before + 1);
}

TEST_F(ClipboardViewerChain, ChangeRunsTheCallbackBeforeTheNextViewerHears)
{
    headless::ChainViewer next;
    next.join();
    std::vector<size_t> heardByNextAtCallback;
    viewer.startWatching(window, [&] {
        // Notes how many changes the next viewer had heard at the moment of the callback. If that
        // is n, the callback came first, and the count is n + 1 once the write returns.
        heardByNextAtCallback.push_back(next.notifications().size());
    });
    const size_t before = next.notifications().size();
    // The notification of a write arrives inside the write.
    ASSERT_TRUE(setClipboardText("x", CF_TEXT));
    ASSERT_EQ(heardByNextAtCallback.size(), 1u);
    EXPECT_EQ(heardByNextAtCallback[0], before);
    EXPECT_EQ(next.notifications().size(), before + 1);
    EXPECT_EQ(next.notifications().back(), "x");
}

TEST_F(ClipboardViewerChain, ChainChanges)
{
    headless::ChainViewer next;
    headless::ChainViewer unrelated;
    next.join();
    viewer.startWatching(window, nullptr);
    const HWND other = unrelated.handle();

    struct Row {
        const char* name;
        HWND hwnd;
        WPARAM removed;
        LPARAM after;
        bool handled;
        HWND nextAfter;
        // A running total over the rows, not a count for each row.
        size_t passedOn; // WM_CHANGECBCHAIN the next viewer received
    };
    // The rows share one viewer and depend on their order: its next window goes from `next` to
    // `other` and then to null. WM_CHANGECBCHAIN carries the leaving window in wParam and the one
    // after it in lParam. When the leaving window is the viewer's own neighbour, it only relinks
    // and sends nothing, so the total stays at 1 after the second row.
    const Row rows[] = {
        {"for another window", other, reinterpret_cast<WPARAM>(next.handle()), 0, false,
         next.handle(), 0},
        {"about another window: passed on", window, reinterpret_cast<WPARAM>(other),
         reinterpret_cast<LPARAM>(window), true, next.handle(), 1},
        {"the next viewer leaves", window, reinterpret_cast<WPARAM>(next.handle()),
         reinterpret_cast<LPARAM>(other), true, other, 1},
        {"the new next viewer leaves last", window, reinterpret_cast<WPARAM>(other), 0, true,
         nullptr, 1},
        {"nobody after: nothing to pass on", window, reinterpret_cast<WPARAM>(window), 0, true,
         nullptr, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(viewer.handleMessage(row.hwnd, WM_CHANGECBCHAIN, row.removed, row.after),
                  row.handled)
            << row.name;
        EXPECT_EQ(viewer.next(), row.nextAfter) << row.name;
        EXPECT_EQ(next.chainChanges().size(), row.passedOn) << row.name;
    }
    ASSERT_FALSE(next.chainChanges().empty());
    // The one message passed on is that of the second row, with both of its windows unchanged.
    EXPECT_EQ(next.chainChanges()[0], std::make_pair(other, window));
}

TEST_F(ClipboardViewerChain, OtherMessagesAreNotItsBusiness)
{
    viewer.startWatching(window, nullptr);
    // False lets the window procedure go on to DefWindowProcA, which a window needs for messages
    // such as WM_PAINT.
    for (UINT msg : {UINT{WM_PAINT}, UINT{WM_MOUSEMOVE}, UINT{WM_CREATE}, UINT{WM_USER}})
        EXPECT_FALSE(viewer.handleMessage(window, msg, 0, 0)) << "message " << msg;
}

} // namespace
} // namespace numora
