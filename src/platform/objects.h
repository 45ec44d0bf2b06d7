// The objects behind the handles of our Win32 subset, and the registry that checks every
// handle a caller passes in: an unknown or stale handle is refused, never dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace numora::platform {

struct Object {
    virtual ~Object() = default;
};

struct GdiObject : Object {};

struct DibSection : GdiObject {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool topDown = false;
    std::vector<unsigned char> bits;
};

struct DeviceContext : Object {
    DibSection* selected = nullptr; // bitmap selected into a memory DC
};

class Registry {
public:
    void* add(std::unique_ptr<Object> object)
    {
        void* key = object.get();
        objects_.emplace(key, std::move(object));
        return key;
    }
    template <class T> T* find(const void* handle) const
    {
        auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    template <class T> bool remove(const void* handle)
    {
        if (!find<T>(handle))
            return false;
        objects_.erase(handle);
        return true;
    }

private:
    std::unordered_map<const void*, std::unique_ptr<Object>> objects_;
};

Registry& registry();

template <class H> H toHandle(void* key) { return reinterpret_cast<H>(key); }

} // namespace numora::platform
