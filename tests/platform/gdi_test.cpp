// Device contexts, DIB sections and BitBlt into a window's pixels.
#include "recorder.h"

namespace numora::test {
namespace {

using GdiTest = PlatformTest;

// These tests copy a small known picture with BitBlt and read the window back through
// desk->clientPixels as 0xRRGGBB values. makePicture supplies the source, which is selected into a
// memory DC; the target is the window's DC or the one from BeginPaint. Each test calls drain()
// before drawing, so the first paint has already made the client area white, and a pixel that was
// not copied can be told from one that was.
constexpr uint32_t white = 0xFFFFFF;

// A 3 × 2 24-bit DIB whose top image row is red, green, blue and bottom row black.
HBITMAP makePicture(HDC dc, bool topDown)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    // A negative height makes the first row in memory the top image row; a positive one makes it
    // the bottom row.
    info.bmiHeader.biHeight = topDown ? -2 : 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* bytes = static_cast<unsigned char*>(bits);
    // Three pixels take 9 bytes, padded to a multiple of 4, hence 12. In the bottom-up picture the
    // top image row is the second in memory.
    unsigned char* top = bytes + (topDown ? 0 : 12); // stride 12
    // The bytes of a pixel run blue, green, red, so 0, 0, 0xFF is red. The bottom row is not
    // written and relies on the new section being zeroed.
    const unsigned char bgr[9] = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0};
    std::copy(bgr, bgr + 9, top);
    return bitmap;
}

TEST_F(GdiTest, BitBltCopiesTheTopImageRowToTheTopWindowRow)
{
    for (bool topDown : {false, true}) {
        HWND window = makeWindow();
        drain(); // erased white
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP picture = makePicture(memory, topDown);
        ASSERT_NE(SelectObject(memory, picture), nullptr);
        ASSERT_TRUE(BitBlt(screen, 4, 4, 3, 2, memory, 0, 0, SRCCOPY));
        ReleaseDC(window, screen);
        headless::Image shown = desk->clientPixels(window);
        const char* name = topDown ? "top-down" : "bottom-up";
        EXPECT_EQ(shown.at(4, 4), 0xFF0000u) << name;
        EXPECT_EQ(shown.at(5, 4), 0x00FF00u) << name;
        EXPECT_EQ(shown.at(6, 4), 0x0000FFu) << name;
        // The black bottom row; if the rows were swapped, it would appear at y = 4 instead.
        EXPECT_EQ(shown.at(4, 5), 0u) << name;
        EXPECT_EQ(shown.at(3, 4), white) << name;
        EXPECT_EQ(shown.at(7, 4), white) << name;
        EXPECT_FALSE(DeleteObject(picture)) << name << ": still selected";
        // Deleting the DC releases its hold on the bitmap, so the same DeleteObject call now
        // succeeds.
        DeleteDC(memory);
        EXPECT_TRUE(DeleteObject(picture)) << name;
    }
}

TEST_F(GdiTest, BitBltIsClippedToBothBitmaps)
{
    HWND window = makeWindow();
    drain();
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, makePicture(memory, false));
    HDC screen = GetDC(window);
    struct Row {
        const char* name;
        int x, y, cx, cy, sx, sy;
        int probeX, probeY;
        uint32_t expected;
    };
    // The client area is 128 x 88. At x = 126 two columns fit, so 127 shows source column 1,
    // green. At x = -2 two columns are cut off and window column 0 shows source column 2, blue.
    // With source origin -1, column 30 has no source and 31 shows column 0, red. In the last row
    // 40 + 0x7FFFFFFF exceeds a 32-bit int, which the clipping has to withstand.
    const Row rows[] = {
        {"past the right and bottom edge", 126, 87, 3, 2, 0, 0, 127, 87, 0x00FF00},
        {"left of the window", -2, 0, 3, 2, 0, 0, 0, 0, 0x0000FF},
        {"source taken beyond its width", 20, 0, 10, 1, 2, 0, 21, 0, white},
        {"negative source origin", 30, 0, 3, 1, -1, 0, 31, 0, 0xFF0000},
        {"huge extent", 40, 10, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 41, 10, 0x00FF00},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(BitBlt(screen, row.x, row.y, row.cx, row.cy, memory, row.sx, row.sy, SRCCOPY))
            << row.name;
        // The window class has CS_OWNDC, so the DC remains valid after the release and serves the
        // following rows.
        ReleaseDC(window, screen);
        EXPECT_EQ(desk->clientPixels(window).at(row.probeX, row.probeY), row.expected) << row.name;
    }
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, memory, 0, 0, 0x00EE0086)) << "only SRCCOPY";
}

TEST_F(GdiTest, BeginPaintErasesWithTheClassBrushInsideTheUpdateRegion)
{
    HWND window = makeWindow();
    drain();
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, makePicture(memory, false));
    HDC screen = GetDC(window);
    BitBlt(screen, 0, 0, 3, 1, memory, 0, 0, SRCCOPY);
    // A second strip outside the part invalidated below, to show what the erasing leaves alone.
    BitBlt(screen, 10, 0, 3, 1, memory, 0, 0, SRCCOPY);
    ReleaseDC(window, screen);
    RECT part{0, 0, 5, 5};
    InvalidateRect(window, &part, TRUE);
    PAINTSTRUCT ps{};
    HDC painting = BeginPaint(window, &ps);
    ASSERT_NE(painting, nullptr);
    EXPECT_FALSE(ps.fErase) << "the background was erased";
    EXPECT_EQ((std::vector<LONG>{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right,
                                 ps.rcPaint.bottom}),
              (std::vector<LONG>{0, 0, 5, 5}));
    // The region ends before y = 5: the red, green and blue row lands on y = 4, and the black row
    // is dropped.
    BitBlt(painting, 0, 4, 3, 2, memory, 0, 0, SRCCOPY); // half outside the update region
    EndPaint(window, &ps);
    headless::Image shown = desk->clientPixels(window);
    EXPECT_EQ(shown.at(0, 0), white);
    EXPECT_EQ(shown.at(10, 0), 0xFF0000u) << "outside the update region stays";
    EXPECT_EQ(shown.at(0, 4), 0xFF0000u);
    EXPECT_EQ(shown.at(0, 5), white) << "clipped to the update region";
}

} // namespace
} // namespace numora::test
