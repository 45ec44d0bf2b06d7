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
#include "util/bitmap.h"
#include "x11/xclient.h"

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

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct GlyphFont {
    std::vector<std::uint8_t> rows;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t i = static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
        return std::uint32_t{rows.at(i + 2)} << 16 | std::uint32_t{rows.at(i + 1)} << 8 | rows.at(i);
    }
};

// The 120 x 8 pixels of one text row as numora draws it.
std::vector<std::uint32_t> expectedRow(const GlyphFont& font, const std::string& text)
{
    std::vector<std::uint32_t> pixels(120 * 8, 0x7F9F00);
    for (std::size_t c = 0; c < text.size() && c < 20; ++c) {
        auto glyph = static_cast<unsigned char>(text[c]);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                pixels[static_cast<std::size_t>(dy) * 120 + c * 6 + static_cast<std::size_t>(dx)] =
                    font.at(glyph % 16 * 8 + dx, glyph / 16 * 8 + dy);
    }
    return pixels;
}

// Whether the row shows the pixels. The compositor leaves its pointer where it likes,
// often over the window: a row under it is underlined, its bottom line black.
bool rowShows(Window window, int row, const std::vector<std::uint32_t>& expected)
{
    XImage* image = XGetImage(display, window, 5, 5 + row * 8, 120, 8, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool underlined = true;
    for (int x = 0; x < 120 && underlined; ++x)
        underlined = (XGetPixel(image, x, 7) & 0xFFFFFF) == 0;
    bool same = true;
    for (int y = 0; y < (underlined ? 7 : 8) && same; ++y)
        for (int x = 0; x < 120 && same; ++x)
            same = (XGetPixel(image, x, y) & 0xFFFFFF) == expected[static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)];
    XDestroyImage(image);
    return same;
}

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
    numora::BitmapFile file = numora::readBitmapFile(fontFile);
    if (file.empty() || !numora::convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                                file.width, file.height, font.rows)) {
        std::fprintf(stderr, "numora-wayland-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }
    font.width = file.width;
    font.height = std::abs(file.height);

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
