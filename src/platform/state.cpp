// The subset's one state object and the registry of handles.
#include "platform/state.h"
#include "platform/subset.h"

#include <atomic>

namespace numora::platform {

namespace {

std::unique_ptr<Subset>& current()
{
    static std::unique_ptr<Subset> state = std::make_unique<Subset>();
    return state;
}

// Serial handle values: never 0, never small enough to pass for a resource number or
// HWND_BOTTOM, never reused.
std::atomic<std::uintptr_t> nextHandle{0x10000};

} // namespace

void* Registry::add(std::unique_ptr<Object> object)
{
    std::uintptr_t key = nextHandle.fetch_add(4);
    objects_.emplace(key, std::move(object));
    return reinterpret_cast<void*>(key);
}

Subset& subset() { return *current(); }

Registry& registry() { return subset().objects; }

void installDesktop(std::unique_ptr<Desktop> desktop)
{
    auto fresh = std::make_unique<Subset>();
    fresh->desktop = std::move(desktop);
    current() = std::move(fresh);
}

Desktop* currentDesktop() { return subset().desktop.get(); }

bool desktopWasMissed() { return subset().desktopMissed; }

HBITMAP stockBitmap()
{
    Subset& s = subset();
    if (!s.objects.find<StockBitmap>(s.stockBitmap))
        s.stockBitmap = toHandle<HBITMAP>(s.objects.add(std::make_unique<StockBitmap>()));
    return s.stockBitmap;
}

} // namespace numora::platform
