#include "expression/variables.h"

#include "expression/language.h"
#include "expression/simpleparser.h"

#include <new>

namespace numora {

Variables::Variables()
{
    for (const language::Constant& c : language::constants) {
        values_[make(c.name)] = {c.value, true};
    }
}

uint32_t Variables::make(std::string_view name)
{
    // A reference holds the index: more variables than that would not fit memory anyway.
    if (values_.size() > Ref::indexMask)
        throw std::bad_alloc();
    const auto index = static_cast<uint32_t>(values_.size());
    values_.emplace_back();
    index_.emplace(std::string(name), index);
    return index;
}

const Valiable* Variables::find(std::string_view name) const
{
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &values_[found->second];
}

} // namespace numora
