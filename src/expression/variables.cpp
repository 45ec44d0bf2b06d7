#include "expression/variables.h"

#include "expression/language.h"
#include "expression/limits.h"
#include "expression/simpleparser.h"

#include <new>

namespace numora {

Variables::Variables()
{
    for (const language::Constant& c : language::constants) {
        values_[make(c.name)] = {c.value, true, false};
    }
    made_.clear();
    settled_ = values_.size();
}

uint32_t Variables::make(std::string_view name)
{
    // A reference holds the index: more variables than that would not fit memory anyway.
    if (values_.size() > Ref::indexMask)
        throw std::bad_alloc();
    const auto index = static_cast<uint32_t>(values_.size());
    // The name, its value and its place in made_ come together or not at all.
    made_.reserve(made_.size() + 1);
    const auto made = index_.emplace(std::string(name), index).first;
    try {
        values_.emplace_back();
    } catch (...) {
        index_.erase(made);
        throw;
    }
    made_.push_back(&made->first);
    return index;
}

const Valiable* Variables::find(std::string_view name) const
{
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &values_[found->second];
}

bool Variables::forgetUnassigned()
{
    if (made_.empty())
        return false;
    // The names made since the last call are the entries from settled_ on, in order: the
    // assigned ones move down over the forgotten ones.
    std::size_t kept = settled_;
    for (std::size_t i = 0; i < made_.size(); ++i) {
        const auto entry = index_.find(*made_[i]);
        const Valiable value = values_[settled_ + i];
        if (value.assigned) {
            entry->second = static_cast<uint32_t>(kept);
            values_[kept++] = value;
        } else {
            index_.erase(entry);
        }
    }
    values_.resize(kept);
    settled_ = kept;
    made_.clear();
    // A line of many names leaves a large table behind; an ordinary one nothing worth a
    // call.
    bool released = false;
    const std::size_t keptEntries = keptWorkBytes / sizeof(Valiable);
    if (values_.capacity() > 2 * values_.size() + keptEntries) {
        values_.shrink_to_fit();
        released = true;
    }
    if (made_.capacity() > keptEntries) {
        std::vector<const std::string*>().swap(made_);
        released = true;
    }
    if (index_.bucket_count() > 2 * index_.size() + keptEntries) {
        index_.rehash(0);
        released = true;
    }
    return released;
}

} // namespace numora
