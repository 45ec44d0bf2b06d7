// The native error box (wlerrorbox.h): its layout for short, long and wide texts, where its
// OK button answers a click, what its picture shows pressed, and the keys that answer it.
#include "platform/wayland/wlerrorbox.h"

#include <gtest/gtest.h>

namespace {

using namespace numora::platform::wayland;

void expectButtonInside(const ErrorBox& box, const std::string& what)
{
    EXPECT_GE(box.buttonX, 0) << what;
    EXPECT_LE(box.buttonX + box.buttonWidth, box.width) << what;
    EXPECT_GE(box.buttonY, 0) << what;
    EXPECT_LE(box.buttonY + box.buttonHeight, box.height) << what;
    // Centred under the text.
    EXPECT_LE(std::abs(box.buttonX * 2 + box.buttonWidth - box.width), 1) << what;
}

TEST(WlErrorBox, Layout)
{
    const ErrorBox small = layOutErrorBox("Error", "no font");
    EXPECT_EQ(small.lines, std::vector<std::string>{"no font"});
    EXPECT_EQ(small.width, 200); // the narrowest box
    expectButtonInside(small, "a short text");

    // A long text wraps into lines no wider than the box's text room; the box holds them
    // all above its button.
    const std::string words =
        "numora cannot read its font file because the file is not a bitmap of the kind it draws "
        "with, and so it has nothing to show its rows in";
    const ErrorBox wrapped = layOutErrorBox("Error", words);
    EXPECT_GT(wrapped.lines.size(), 1u);
    for (const std::string& line : wrapped.lines)
        EXPECT_LE(static_cast<std::int32_t>(line.size()) * 12, wrapped.width - 24) << line;
    EXPECT_GT(wrapped.height, small.height);
    expectButtonInside(wrapped, "a wrapped text");

    // A caption wider than the text widens the box; a flood of text is held to 40 lines.
    EXPECT_GT(layOutErrorBox(std::string(30, 'C'), "x").width, small.width);
    const ErrorBox flood = layOutErrorBox("Error", std::string(100000, 'y'));
    EXPECT_LE(flood.lines.size(), 40u);
    EXPECT_LE(flood.width, 504);
    expectButtonInside(flood, "a flood of text");
}

TEST(WlErrorBox, TheButtonAnswersInsideItOnly)
{
    const ErrorBox box = layOutErrorBox("Error", "no font");
    const std::int32_t x = box.buttonX, y = box.buttonY;
    const std::int32_t right = x + box.buttonWidth - 1, bottom = y + box.buttonHeight - 1;
    const struct {
        std::int32_t x, y;
        bool on;
    } cases[] = {{x, y, true},          {right, bottom, true}, {x + 5, y + 5, true},
                 {x - 1, y, false},     {x, y - 1, false},     {right + 1, bottom, false},
                 {right, bottom + 1, false}, {0, 0, false},    {-1, -1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box.onButton(c.x, c.y), c.on) << "(" << c.x << ", " << c.y << ")";
}

TEST(WlErrorBox, PressingChangesTheButtonAlone)
{
    const ErrorBox box = layOutErrorBox("Error", "the font numora.bmp is not a bitmap");
    const std::vector<std::uint32_t> up = drawErrorBox(box, false);
    const std::vector<std::uint32_t> down = drawErrorBox(box, true);
    ASSERT_EQ(up.size(), std::size_t(box.width) * std::size_t(box.height));
    ASSERT_EQ(down.size(), up.size());
    std::size_t changed = 0;
    for (std::int32_t y = 0; y < box.height; ++y)
        for (std::int32_t x = 0; x < box.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(box.width) + std::size_t(x);
            if (up[i] == down[i])
                continue;
            ++changed;
            EXPECT_TRUE(box.onButton(x, y)) << "(" << x << ", " << y << ") changed";
        }
    EXPECT_GT(changed, 0u);
    // The text is drawn: one letter other, and the picture differs.
    EXPECT_NE(drawErrorBox(layOutErrorBox("Error", "no font"), false),
              drawErrorBox(layOutErrorBox("Error", "no fonx"), false));
    // Bytes beyond ASCII show as question marks.
    EXPECT_EQ(drawErrorBox(layOutErrorBox("Error", "\xff\x01"), false),
              drawErrorBox(layOutErrorBox("Error", "??"), false));
}

TEST(WlErrorBox, KeysThatAnswer)
{
    // Linux input codes: Return, keypad Enter, space and Escape answer; others do not.
    const struct {
        std::uint32_t key;
        bool answers;
    } cases[] = {{28, true}, {96, true}, {57, true}, {1, true},
                 {0, false}, {30, false}, {15, false}, {0x110, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases)
        EXPECT_EQ(keyAnswersErrorBox(c.key), c.answers) << "key " << c.key;
}

} // namespace
