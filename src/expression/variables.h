// The variables of an engine: the names its texts have used, and the constants it started
// with. A name keeps its variable, and the variable its value, from the first line that
// assigns it to the engine's end. A name that is only read holds 0 like any unknown name,
// so nothing can tell it apart from one never seen: it is forgotten once its line is done.
#pragma once

#include "util/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace numora {

// A variable or a named constant.
struct Valiable {
    Real value = 0.0L;
    bool isConstant = false;
    bool assigned = false; // a store reached it: it is kept
};

class Variables {
public:
    Variables(); // the language's constants

    // The variable of the name, made (value 0) when it is new. Names compare byte for byte.
    uint32_t variableNamed(std::string_view name)
    {
        const auto found = index_.find(name);
        if (found != index_.end())
            return found->second;
        return make(name);
    }
    // The variable of a name, or none when no text has used the name (or only read it, and
    // its line is done).
    const Valiable* find(std::string_view name) const;
    Valiable& operator[](uint32_t index) { return values_[index]; }
    std::size_t size() const { return values_.size(); }

    // Forgets the names made since the last call that no store reached, and gives back the
    // room they took once it is much more than what is kept. Only between lines: the
    // variables kept may move to other indices, so no compiled line may refer to them.
    // True when memory went back.
    bool forgetUnassigned();

private:
    uint32_t make(std::string_view name);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;
    Index index_;
    std::vector<Valiable> values_;
    // The names of values_[settled_] on, made since the last forgetUnassigned; the map's
    // nodes do not move, so their keys stay where they are.
    std::vector<const std::string*> made_;
    std::size_t settled_ = 0;
};

} // namespace numora
