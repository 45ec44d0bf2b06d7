// The variables of an engine: every name its texts have used, and the constants it
// started with. A name keeps its variable, and the variable its value, for the engine's
// whole life.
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
    // The variable of a name, or none when no text has used the name.
    const Valiable* find(std::string_view name) const;
    Valiable& operator[](uint32_t index) { return values_[index]; }
    std::size_t size() const { return values_.size(); }

private:
    uint32_t make(std::string_view name);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> index_;
    std::vector<Valiable> values_;
};

} // namespace numora
