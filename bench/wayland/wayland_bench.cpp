// numora-wayland-bench: how fast numora shows a copy made by a Wayland program, on a
// compositor with XWayland (bench/wayland/run.sh starts sway for it):
//
//   numora-wayland-bench [NUMORA [FONT]]
//
// 100 different expressions are copied one after another by this client through the
// compositor's data-control protocol (zwlr_data_control_manager_v1, as wl-copy does); for
// each, the time from setting the selection to the result's pixels in numora's window
// (read through XWayland and compared with the font's glyph cells). This client serves
// numora's read of each copy itself, as any Wayland program does. Target: median at most
// 2 ms.
#include "x11/rows.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace numora::benchx11;

// The compositor's clipboard, through data-control.
struct Wayland {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    zwlr_data_control_offer_v1* lastOffer = nullptr;
    zwlr_data_control_source_v1* source = nullptr;
    std::string text; // what our source serves
    int served = 0;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* w = static_cast<Wayland*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !w->seat)
        w->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        w->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_data_control_manager_v1_interface, std::min(version, 1u)));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// Our own device hears of every selection, ours too; the offers are only let go.
void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* w = static_cast<Wayland*>(data);
    if (w->lastOffer)
        zwlr_data_control_offer_v1_destroy(w->lastOffer);
    w->lastOffer = offer;
}
void onFinished(void*, zwlr_data_control_device_v1*) {}
void onPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
const zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished,
                                                          onPrimarySelection};

void onSend(void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd)
{
    auto* w = static_cast<Wayland*>(data);
    const char* bytes = w->text.data();
    std::size_t left = w->text.size();
    while (left > 0) {
        ssize_t n = write(fd, bytes, left);
        if (n <= 0)
            break;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    ++w->served;
}
void onCancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto* w = static_cast<Wayland*>(data);
    if (w->source == source)
        w->source = nullptr;
    zwlr_data_control_source_v1_destroy(source);
}
const zwlr_data_control_source_v1_listener sourceListener{onSend, onCancelled};

// Sets the compositor's selection to text, offered as UTF-8 text.
void copy(Wayland& w, const std::string& text)
{
    w.text = text;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(w.manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &w);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(w.device, source);
    w.source = source; // the previous one is cancelled by the compositor
    wl_display_flush(w.display);
}

// Handles what the compositor sent, without waiting.
bool pumpWayland(Wayland& w)
{
    pollfd fd{wl_display_get_fd(w.display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && wl_display_dispatch(w.display) < 0)
        return false;
    if (wl_display_dispatch_pending(w.display) < 0)
        return false;
    wl_display_flush(w.display);
    return true;
}

// Copies text and returns the time from setting the selection to the row showing the
// result; negative when it did not show within 5 s.
double copyAndWait(Wayland& w, Window numora, const std::string& text, int row,
                   const std::vector<std::uint32_t>& expected)
{
    copy(w, text);
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
        if (!pumpWayland(w))
            return -1;
        if (rowShows(numora, row, expected))
            return millis(Clock::now() - start);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : besideThisProgram(argv[0], "numora");
    std::string fontFile = argc > 2 ? argv[2] : besideThisProgram(argv[0], "font.bmp");

    GlyphFont font;
    if (!loadGlyphFont(fontFile, font)) {
        std::fprintf(stderr, "numora-wayland-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }

    Wayland w;
    w.display = wl_display_connect(nullptr);
    if (!w.display) {
        std::fputs("numora-wayland-bench: no Wayland compositor (WAYLAND_DISPLAY)\n", stderr);
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &registryListener, &w);
    wl_display_roundtrip(w.display);
    if (!w.seat || !w.manager) {
        std::fputs("numora-wayland-bench: the compositor offers no seat or no "
                   "zwlr_data_control_manager_v1\n", stderr);
        return 2;
    }
    w.device = zwlr_data_control_manager_v1_get_data_device(w.manager, w.seat);
    zwlr_data_control_device_v1_add_listener(w.device, &deviceListener, &w);
    wl_display_roundtrip(w.display);

    if (!connect("numora-wayland-bench"))
        return 2;
    const auto started = Clock::now();
    pid_t pid = launch(program);
    Window numora = waitForNumora(started);
    if (!numora) {
        std::fputs("numora-wayland-bench: numora showed no window\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    const std::vector<std::uint32_t> blank = expectedRow(font, "");
    while (!rowShows(numora, 0, blank) && Clock::now() - started < 10s) {
    }

    std::vector<double> latencies;
    int failures = 0;
    for (int i = 1; i <= 100; ++i) {
        std::string expression = std::to_string(i) + "*7+" + std::to_string(i % 13);
        std::string result = std::to_string(i * 7 + i % 13);
        double ms = copyAndWait(w, numora, expression, std::min(i - 1, 9), expectedRow(font, result));
        if (ms < 0) {
            ++failures;
            std::fprintf(stderr, "numora-wayland-bench: copy %d (%s) did not show %s in 5 s; "
                         "numora had read %d copies\n", i, expression.c_str(), result.c_str(), w.served);
        } else
            latencies.push_back(ms);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (latencies.empty()) {
        std::fputs("numora-wayland-bench: no result ever showed\n", stderr);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    auto quantile = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("latency, Wayland selection set to pixels, %zu copies: median %.2f ms, p90 %.2f ms, "
                "min %.2f ms, max %.2f ms (numora read %d of them)%s\n",
                latencies.size(), quantile(0.5), quantile(0.9), latencies.front(),
                latencies.back(), w.served, failures ? " (some never showed)" : "");
    XCloseDisplay(display);
    wl_display_disconnect(w.display);
    return failures ? 1 : 0;
}
