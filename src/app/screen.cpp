#include "app/screen.h"

#include "util/bitmap.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace numora {

namespace {

constexpr const char* module = "screen";
constexpr const char* fontFileName = "font.bmp";

std::filesystem::path programFolder()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return {};
    return std::filesystem::path(std::string(path, length)).parent_path();
}

// What is wrong with a font file that was read but cannot serve as the glyph grid; empty
// when it serves. Asked only on that error path, so reading the file once more costs
// nothing that counts.
Text fontProblem(const CDIBSurface& font, const Text& fileName)
{
    const std::int32_t grid = Screen::fontGridSize;
    const auto size = [](std::int32_t width, std::int32_t height) {
        return std::to_string(width) + " x " + std::to_string(height);
    };
    if (!font.getPixels().empty()) {
        if (font.getWidth() >= grid && font.getHeight() >= grid)
            return {};
        return "Font image is " + size(font.getWidth(), font.getHeight()) +
               " pixels, smaller than its 128 x 128 glyph grid";
    }
    const BitmapFile file = readBitmapFile(fileName);
    if (file.empty())
        return "Font is not an uncompressed BMP file";
    if (file.bitCount != 1 && file.bitCount != 8 && file.bitCount != 24)
        return "Font has " + std::to_string(file.bitCount) + " bits per pixel; only 1, 8 and 24 are read";
    if (file.width < grid || (file.height < grid && file.height > -grid))
        return "Font image is " + size(file.width, file.height) +
               " pixels, smaller than its 128 x 128 glyph grid";
    return "Font pixel data does not cover its " + size(file.width, file.height) + " image";
}

// The folders of the search path, in order and each once (the program may well run in
// its own folder), for the error that says no font was found: the user learns every
// place where the file may be put.
Text foldersOf(const std::vector<Text>& searchPath)
{
    std::vector<Text> folders;
    for (const Text& candidate : searchPath) {
        std::error_code error;
        std::filesystem::path place = std::filesystem::absolute(candidate, error);
        if (error)
            place = candidate;
        Text folder = place.parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    Text text;
    for (const Text& folder : folders)
        text += (text.empty() ? "" : ", ") + folder;
    return text;
}

COLORREF black(COLORREF)
{
    return 0;
}

std::optional<Text> firstExisting(const std::vector<Text>& searchPath)
{
    for (const Text& candidate : searchPath) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::vector<Text> fontSearchPath()
{
    std::vector<Text> path;
    const std::filesystem::path folder = programFolder();
    if (!folder.empty()) {
        path.push_back((folder / fontFileName).string());
#ifndef _WIN32
        path.push_back((folder / ".." / "share" / "numora" / fontFileName).lexically_normal().string());
#endif
    }
#ifdef NUMORA_INSTALLED_FONT
    path.push_back(NUMORA_INSTALLED_FONT);
#endif
    // The current folder last: whatever font.bmp happens to lie where numora is started
    // from is not the program's own.
    path.push_back(fontFileName);
    return path;
}

Text findFontFile(const std::vector<Text>& searchPath)
{
    return firstExisting(searchPath).value_or(fontFileName);
}

Screen::Screen(std::int32_t columnCount, std::int32_t rowCount)
    : Screen(columnCount, rowCount, fontSearchPath())
{
}

Screen::Screen(std::int32_t columnCount, std::int32_t rowCount,
               const std::vector<Text>& searchPath)
    : columns(columnCount), rows(rowCount)
{
    require(columns > 0 && rows > 0, module, "a screen has at least one cell");
    // The first font along the path that serves; one that does not is passed over, so
    // that a broken file in one folder does not hide a good font in a later one.
    std::optional<FileError> firstProblem;
    for (const Text& candidate : searchPath) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error))
            continue;
        try {
            auto loaded = std::make_unique<CDIBSurface>(candidate);
            const Text problem = fontProblem(*loaded, candidate);
            if (problem.empty()) {
                font = std::move(loaded);
                break;
            }
            if (!firstProblem)
                firstProblem.emplace(candidate, problem + "; no usable font in " +
                                                    foldersOf(searchPath));
        } catch (const FileError& unreadable) {
            if (!firstProblem)
                firstProblem.emplace(candidate, Text(unreadable.what()) + "; no usable font in " +
                                                    foldersOf(searchPath));
        }
    }
    if (!font) {
        if (firstProblem)
            throw *firstProblem;
        throw FileError(fontFileName, "Cannot find the font in " + foldersOf(searchPath));
    }
    background = std::make_unique<CDIBSurface>(columns * cellWidth, rows * cellHeight);
    createBitmap(background->getWidth(), background->getHeight());
    clear();
}

void Screen::clear()
{
    background->fill(screenFillColour);
    history.assign(static_cast<std::size_t>(rows), Text{});
    indent = 0;
    cursorRow = 0;
}

void Screen::printAt(std::int32_t x, std::int32_t y, const Text& text)
{
    if (x < 0 || x >= columns || y < 0 || y >= rows)
        return;
    indent = x;
    cursorRow = y;
    print(text);
}

void Screen::print(const Text& text)
{
    const Text prefix(static_cast<std::size_t>(indent), ' ');
    std::size_t start = 0;
    const auto store = [&](std::size_t end) {
        if (cursorRow == rows)
            scroll();
        checkIndex(cursorRow, std::ssize(history), module);
        history[static_cast<std::size_t>(cursorRow)] = prefix + text.substr(start, end - start);
        ++cursorRow;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        store(i);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i; // CR LF is one break
        start = i + 1;
    }
    if (start < text.size()) // a last line without a break
        store(text.size());
}

void Screen::scroll()
{
    // The top row's line leaves the screen, and with it the memory: nothing can show it,
    // read it or copy it any more. The last row starts empty.
    --cursorRow;
    std::rotate(history.begin(), history.begin() + 1, history.end());
    history.back() = Text{};
}

void Screen::drawBits(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> bits,
                      COLORREF colour)
{
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::int64_t row = std::int64_t{y} + static_cast<std::int64_t>(i);
        if (row >= height)
            break;
        // Bit k lands at x + 8 - k: the most significant bit at x + 1.
        unsigned pattern = bits[i];
        for (std::int32_t k = 0; pattern != 0; ++k, pattern >>= 1)
            if (pattern & 1u)
                setPixel(colour, x + 8 - k, static_cast<std::int32_t>(row));
    }
}

Text Screen::line(std::int32_t row) const
{
    checkIndex(row, std::ssize(history), module);
    return history[static_cast<std::size_t>(row)];
}

void Screen::underline(std::int32_t row)
{
    transformRect(0, cellHeight * row + cellHeight - 1, width, 1, black);
}

void Screen::render()
{
    const PixelBytes clean = background->getPixels();
    checkRange(0, static_cast<std::ptrdiff_t>(clean.size()),
               static_cast<std::ptrdiff_t>(pixels.size()), module);
    std::memcpy(pixels.data(), clean.data(), clean.size());

    for (std::int32_t r = 0; r < rows; ++r) {
        checkIndex(r, std::ssize(history), module);
        const Text& text = history[static_cast<std::size_t>(r)];
        const std::size_t shown =
            std::min(text.size(), static_cast<std::size_t>(width / cellWidth));
        for (std::size_t c = 0; c < shown; ++c) {
            const auto glyph = static_cast<unsigned char>(text[c]);
            blit(static_cast<std::int32_t>(c) * cellWidth, r * cellHeight, cellWidth, cellHeight,
                 *font, glyph % 16 * fontCellSize, glyph / 16 * fontCellSize);
        }
    }
}

} // namespace numora
