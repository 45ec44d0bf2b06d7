// What a screen reader is told of a window that draws its text as a picture: its rows as
// text, top down, the latest announcement, and what changed since the reader last looked;
// and the one mapping of the window's bytes to the characters a reader gets.
//
// One model for every system. On Windows the framework keeps one per window
// (screenreader_win32.cpp, for MSAA and UI Automation); elsewhere the subset keeps one
// per window (platform/accessible.cpp) and its desktop reads it (ATK's objects in
// platform/atk/atkbridge.cpp read the rows straight from it). Header-only: the ATK
// module links nothing of ours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace numora {

// Where a row is, in the window's client coordinates.
struct RowBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const RowBounds&, const RowBounds&) = default;
};

// One row: its bytes as the window shows them, one glyph a byte (empty for an empty row),
// and where it is.
struct ReadableRow {
    std::string text;
    RowBounds bounds;
    friend bool operator==(const ReadableRow&, const ReadableRow&) = default;
};

// What changed since the reader last looked.
struct ReadoutChanges {
    // The number of rows changed: every row is a new one, and rows below says nothing.
    bool recounted = false;
    // A row's bounds changed.
    bool moved = false;
    // The rows whose text changed, each once, in the order they first changed, with the
    // text the reader saw before.
    struct Row {
        std::size_t index = 0;
        std::string before;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows;
    // A phrase was announced (the latest is Readout::announcement()).
    bool announced = false;

    bool any() const { return recounted || moved || !rows.empty() || announced; }
};

class Readout {
public:
    // The window now shows rows. False when nothing differs from what it showed: the
    // reader need not hear of it.
    bool describe(const std::vector<ReadableRow>& rows)
    {
        if (rows == rows_)
            return false;
        if (rows.size() != rows_.size()) {
            pending_.recounted = true;
            pending_.rows.clear();
            rows_ = rows;
            return true;
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ReadableRow& row = rows_[i];
            if (row.bounds != rows[i].bounds) {
                pending_.moved = true;
                row.bounds = rows[i].bounds;
            }
            if (row.text == rows[i].text)
                continue;
            if (!pending_.recounted && !changedBefore(i))
                pending_.rows.push_back({i, std::move(row.text)});
            row.text = rows[i].text;
        }
        return true;
    }
    // The reader is to say phrase now, whichever window has the focus.
    void announce(std::string phrase)
    {
        announcement_ = std::move(phrase);
        pending_.announced = true;
    }

    const std::vector<ReadableRow>& rows() const { return rows_; }
    const std::string& announcement() const { return announcement_; }

    // What changed since the last call (since the start, the first time); the reader has
    // now looked.
    ReadoutChanges takeChanges() { return std::exchange(pending_, ReadoutChanges{}); }

private:
    bool changedBefore(std::size_t index) const
    {
        return std::any_of(pending_.rows.begin(), pending_.rows.end(),
                           [index](const ReadoutChanges::Row& r) { return r.index == index; });
    }

    std::vector<ReadableRow> rows_;
    std::string announcement_;
    ReadoutChanges pending_;
};

// The one mapping of the window's bytes to characters (Unicode code points). A byte is one
// glyph: the printable ASCII range is itself, the upper half Latin-1's. The control bytes,
// C0 (below 0x20), DEL and C1 (0x80 to 0x9F), are drawn as blank cells and carry no text
// a reader could say: each is a space, as the window shows it.
constexpr char32_t readerCharacter(unsigned char byte)
{
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? U' ' : char32_t{byte};
}

// The bytes as UTF-8 (ATK's and AT-SPI's strings).
inline std::string readerUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const char32_t u = readerCharacter(static_cast<unsigned char>(c));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The bytes as wide characters, one each (UTF-16 on Windows: BSTRs).
inline std::wstring readerWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += static_cast<wchar_t>(readerCharacter(static_cast<unsigned char>(c)));
    return out;
}

} // namespace numora
