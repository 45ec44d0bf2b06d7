// numora-calc's input cut into lines: each line is handed out as soon as its end has been
// read, and never more than the longest line the engine compiles is held at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace numora {

// What one read of the input gave: some bytes, none at the end of the input, or an
// errno value.
struct ReadResult {
    std::size_t bytes = 0;
    int error = 0;
};

class LineReader {
public:
    // Reads at most `room` bytes into `data`, waiting only when none are available.
    using Source = std::function<ReadResult(char* data, std::size_t room)>;

    enum class Got {
        line,        // a line: without its LF or a CR before it, and cut at a zero byte
        tooLong,     // a line longer than maxLineBytes, dropped
        outOfMemory, // a line there was no memory to hold, dropped
        end,         // the input has ended
        readError,   // reading failed (see error()); a line read in part is dropped
    };

    explicit LineReader(Source source, std::size_t blockBytes = std::size_t{1} << 16);

    // The next line into `line`, whose memory is reused from one line to the next.
    Got next(std::string& line);
    int error() const { return error_; }

private:
    enum class Kept { all, tooLong, outOfMemory };
    Kept keep(std::string& line, const char* bytes, std::size_t length) const;

    Source source_;
    std::size_t blockBytes_;
    std::unique_ptr<char[]> block_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

} // namespace numora
