// Error types of numora and the one helper that checks indices into buffers.
//
// Failures that are results (a text that does not compile, an unreadable bitmap) are
// return values. What is raised here are broken requirements: they travel to the program
// entry, which shows them in the "Error" box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace numora {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 with libstdc++ 12 (the fuzzing build) has no std::source_location; this keeps
// the one member we use, still filled in at the caller's line.
struct SourceLocation {
    static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept
    {
        return SourceLocation{line};
    }
    constexpr unsigned line() const noexcept { return line_; }
    unsigned line_ = 0;
};
#endif

// A broken internal requirement; the text names the module, e.g. "simpleparser".
class AssertionError : public std::logic_error {
public:
    explicit AssertionError(const std::string& module, const std::string& what = {});
    const std::string& module() const noexcept { return module_; }

private:
    std::string module_;
};

// An index outside its array; the text names the module and the source line.
class BoundsError : public std::out_of_range {
public:
    BoundsError(const std::string& module, unsigned line);
};

// A file that could not be opened or read; the text names the file.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& fileName, const std::string& what);
    const std::string& fileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
};

// Raises an assertion failure naming the module unless the condition holds.
inline void require(bool condition, const char* module, const char* what = "")
{
    if (!condition)
        throw AssertionError(module, what);
}

// The one check for every index into outside data: [offset, offset + count) must lie in
// [0, size). Raises the bounds error naming the module and the caller's line.
// 64-bit on every target, so that a 32-bit build cannot wrap a large count into range.
inline void checkRange(std::int64_t offset, std::int64_t count, std::int64_t size,
                       const char* module,
                       SourceLocation where = SourceLocation::current())
{
    if (offset < 0 || count < 0 || offset > size || count > size - offset)
        throw BoundsError(module, static_cast<unsigned>(where.line()));
}

inline void checkIndex(std::int64_t index, std::int64_t size, const char* module,
                       SourceLocation where = SourceLocation::current())
{
    if (index < 0 || index >= size)
        throw BoundsError(module, static_cast<unsigned>(where.line()));
}

} // namespace numora
