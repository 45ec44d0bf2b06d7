// Screen: a text console of columns x rows cells of 6 x 8 pixels that draws itself into
// its own DIB surface with glyphs copied from the font image "font.bmp". It keeps the
// last `rows` printed lines, the ones it shows, and no more.
#pragma once

#include "graphics/dib.h"
#include "util/types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace numora {

// The clear colour: red 0x7F, green 0x9F, blue 0. The font's glyph backgrounds share it.
constexpr COLORREF screenFillColour = 0x9F7F;

// Where the font is looked for, in order: next to the program file, then (not on
// Windows) the data folder installed beside it (../share/numora) and the configured
// installation's data folder, and the current directory last.
std::vector<Text> fontSearchPath();

// The first file of the search path that exists; plain "font.bmp" when none does, so
// that reading it raises the file error naming "font.bmp".
Text findFontFile(const std::vector<Text>& searchPath = fontSearchPath());

class Screen : public CDIBSurface {
public:
    static constexpr std::int32_t cellWidth = 6;
    static constexpr std::int32_t cellHeight = 8;
    static constexpr std::int32_t fontCellSize = 8;  // the font image: 16 x 16 cells
    static constexpr std::int32_t fontGridSize = 16 * fontCellSize;

    // Reads the first font of the search path that serves, passing over files that do
    // not. When none serves, FileError names the first file found and what is wrong with
    // it, or with no file found "font.bmp"; either way every folder of the search path,
    // in order.
    Screen(std::int32_t columns, std::int32_t rows);
    // The same with the font looked for along searchPath instead of fontSearchPath().
    Screen(std::int32_t columns, std::int32_t rows, const std::vector<Text>& searchPath);

    virtual void clear();
    virtual void printAt(std::int32_t x, std::int32_t y, const Text& text);
    virtual void print(const Text& text);
    virtual void scroll();
    virtual void drawBits(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> bits,
                          COLORREF colour);
    virtual Text line(std::int32_t row) const;
    virtual void underline(std::int32_t row);
    virtual void render();

    const std::vector<Text>& getHistory() const noexcept { return history; }
    std::int32_t getCursorRow() const noexcept { return cursorRow; }
    std::int32_t getRows() const noexcept { return rows; }
    const CDIBSurface& getFont() const noexcept { return *font; }

protected:
    std::unique_ptr<CDIBSurface> font;
    std::unique_ptr<CDIBSurface> background; // the clear colour, copied under every render
    std::vector<Text> history;               // a line per row, top first; unwritten: empty
    std::int32_t indent = 0;                 // spaces put in front of every printed line
    std::int32_t cursorRow = 0;              // row of the next line, 0 ... rows
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};

} // namespace numora
