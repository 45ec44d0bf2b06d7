/*
 * Composes each error's message at construction and hands it to the standard base class, whose
 * what() then returns it.
 */
#include "util/error.h"

namespace numora {

// An empty `what` drops the colon too: module "list" gives "Assertion failed in list".
AssertionError::AssertionError(const std::string& module, const std::string& what)
    : std::logic_error("Assertion failed in " + module + (what.empty() ? "" : ": " + what)),
      module_(module)
{
}

BoundsError::BoundsError(const std::string& module, unsigned line)
    : std::out_of_range("Array index out of bounds in " + module + " at line " +
                        std::to_string(line))
{
}

FileError::FileError(const std::string& fileName, const std::string& what)
    : std::runtime_error(what + ": " + fileName), fileName_(fileName)
{
}

} // namespace numora
