#include "calc/linereader.h"

#include "util/limits.h"

#include <cstring>
#include <new>
#include <utility>

namespace numora {

namespace {

// A line may carry a CR before its LF, which is dropped only once the LF is seen.
constexpr std::size_t maxKeptBytes = maxLineBytes + 1;

// Memory a line may keep for the next one; a longer line gives its memory back.
constexpr std::size_t reusedBytes = std::size_t{1} << 20;

void release(std::string& line) { std::string().swap(line); }

} // namespace

LineReader::LineReader(Source source, std::size_t blockBytes)
    : source_(std::move(source)), blockBytes_(blockBytes), block_(new char[blockBytes])
{
}

LineReader::Kept LineReader::keep(std::string& line, const char* bytes, std::size_t length) const
{
    if (length > maxKeptBytes - line.size()) {
        release(line);
        return Kept::tooLong;
    }
    try {
        const std::size_t needed = line.size() + length;
        // A line longer than one block takes room for the longest line at once: only the
        // pages it fills become memory, and nothing is copied as it grows.
        if (needed > line.capacity() && needed > blockBytes_)
            line.reserve(maxKeptBytes);
        line.append(bytes, length);
    } catch (const std::bad_alloc&) {
        release(line);
        return Kept::outOfMemory;
    }
    return Kept::all;
}

LineReader::Got LineReader::next(std::string& line)
{
    if (line.capacity() > reusedBytes)
        release(line);
    line.clear();
    bool seen = false;
    Kept kept = Kept::all;
    bool cut = false; // the rest of the line is not kept: after a zero byte or a failure
    for (;;) {
        if (position_ == end_) {
            if (ended_)
                break;
            const ReadResult got = source_(block_.get(), blockBytes_);
            if (got.error != 0) {
                ended_ = true;
                error_ = got.error;
                line.clear();
                return Got::readError;
            }
            if (got.bytes == 0) {
                ended_ = true;
                break;
            }
            position_ = 0;
            end_ = got.bytes;
        }
        const char* begin = block_.get() + position_;
        const std::size_t available = end_ - position_;
        const void* lf = std::memchr(begin, '\n', available);
        std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin)
                                : available;
        position_ += lf ? length + 1 : length;
        seen = true;
        if (!cut) {
            if (const void* zero = std::memchr(begin, '\0', length)) {
                length = static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
                cut = true;
            }
            kept = keep(line, begin, length);
            cut = cut || kept != Kept::all;
        }
        if (lf)
            break;
    }
    if (!seen)
        return Got::end;
    if (kept == Kept::tooLong)
        return Got::tooLong;
    if (kept == Kept::outOfMemory)
        return Got::outOfMemory;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > maxLineBytes) {
        release(line);
        return Got::tooLong;
    }
    return Got::line;
}

} // namespace numora
