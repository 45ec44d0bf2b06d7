// numora-native-bench: numora's native Wayland window against its X11 window through
// XWayland, on one compositor in one run (bench/wayland/run.sh starts sway for it):
//
//   numora-native-bench [NUMORA [FONT]]
//
// For each window (numora --backend wayland, then --backend x11) both are measured the same
// way, from the compositor's own picture of its output (wlr-screencopy, each copy waiting
// for the output to change):
//   - start to the first frame: from starting numora to the first output frame that shows
//     its window (a run of its screen colour as wide as the rows);
//   - copy to pixels: 100 different expressions copied one after another through
//     data-control, each from setting the selection to the first output frame whose row
//     shows the result;
//   - resident memory (VmRSS) after the copies.
// Targets for the native window: a median of at most 1 ms copy to pixels, at most 10 ms
// to the first frame, memory no more than the X11 window's; the ratios to the X11 window
// are printed beside. The output frames come at the output's refresh, which run.sh sets
// to 1000 Hz, so that they measure numora and not the refresh.
#include "x11/rows.h"
#include "wlclipboard.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace numora::benchx11;
using namespace numora::benchwl;

constexpr std::uint32_t screenColour = 0x7F9F00;

// The output and its pictures, through screencopy into shared memory.
struct OutputPictures {
    wl_output* output = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t version = 1;
    // The frame being copied.
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool described = false; // its buffer's size is known
    int answer = 0;         // 1 ready, -1 failed
    // The buffer, kept while frames keep its size.
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t bytes = 0;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const
    {
        return static_cast<const std::uint32_t*>(memory)[std::size_t(y) * (stride / 4) + x] &
               0xFFFFFF;
    }
};

void onScreenGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                    std::uint32_t version)
{
    auto* s = static_cast<OutputPictures*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0 && !s->output)
        s->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        s->version = std::min(version, 3u);
        s->manager = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, s->version));
    }
}
const wl_registry_listener screenRegistry{onScreenGlobal, [](void*, wl_registry*, std::uint32_t) {}};

const zwlr_screencopy_frame_v1_listener frameListener{
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        auto* s = static_cast<OutputPictures*>(data);
        s->format = format, s->width = width, s->height = height, s->stride = stride;
        if (s->version < 3)
            s->described = true;
    },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<OutputPictures*>(data)->answer = 1;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<OutputPictures*>(data)->answer = -1; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<OutputPictures*>(data)->described = true; }};

void dropBuffer(OutputPictures& s)
{
    if (s.buffer)
        wl_buffer_destroy(s.buffer);
    if (s.memory)
        munmap(s.memory, s.bytes);
    s.buffer = nullptr;
    s.memory = nullptr;
}

bool makeBuffer(OutputPictures& s)
{
    const std::size_t bytes = std::size_t(s.stride) * s.height;
    if (s.buffer && bytes == s.bytes)
        return true;
    dropBuffer(s);
    const int fd = memfd_create("numora-native-bench", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return false;
    s.memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (s.memory == MAP_FAILED) {
        s.memory = nullptr;
        close(fd);
        return false;
    }
    s.bytes = bytes;
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<std::int32_t>(bytes));
    s.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(s.width),
                                         static_cast<std::int32_t>(s.height),
                                         static_cast<std::int32_t>(s.stride), s.format);
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

// The next picture of the output's region (the whole output when width is 0) once it has
// changed since the last; its time is when it arrived. The clipboard is served meanwhile.
bool capture(Wayland& w, OutputPictures& s, int x, int y, int width, int height,
             Clock::time_point& arrived)
{
    s.described = false;
    s.answer = 0;
    zwlr_screencopy_frame_v1* frame =
        width > 0 ? zwlr_screencopy_manager_v1_capture_output_region(s.manager, 0, s.output, x, y,
                                                                     width, height)
                  : zwlr_screencopy_manager_v1_capture_output(s.manager, 0, s.output);
    zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &s);
    const auto give_up = Clock::now() + 5s;
    bool copying = false;
    while (s.answer == 0 && Clock::now() < give_up) {
        if (s.described && !copying) {
            if (!makeBuffer(s))
                break;
            if (s.version >= 2)
                zwlr_screencopy_frame_v1_copy_with_damage(frame, s.buffer);
            else
                zwlr_screencopy_frame_v1_copy(frame, s.buffer);
            copying = true;
        }
        wl_display_flush(w.display);
        pollfd fd{wl_display_get_fd(w.display), POLLIN, 0};
        if (poll(&fd, 1, 100) > 0 && wl_display_dispatch(w.display) < 0)
            break;
        wl_display_dispatch_pending(w.display);
    }
    arrived = Clock::now();
    zwlr_screencopy_frame_v1_destroy(frame);
    return s.answer > 0;
}

// Where numora's rows begin on the output: the top-left corner of a run of its screen
// colour 120 pixels wide with no such run right above it.
bool findRows(const OutputPictures& s, int& x, int& y)
{
    for (std::uint32_t row = 1; row < s.height; ++row) {
        std::uint32_t run = 0;
        for (std::uint32_t col = 0; col < s.width; ++col) {
            run = s.at(col, row) == screenColour ? run + 1 : 0;
            if (run == 120 && s.at(col, row - 1) != screenColour) {
                x = static_cast<int>(col - 119);
                y = static_cast<int>(row);
                return true;
            }
        }
    }
    return false;
}

// Whether row `row` of the picture of the rows shows the pixels (a row under the pointer is
// underlined, its bottom line black).
bool rowShown(const OutputPictures& s, int row, const std::vector<std::uint32_t>& expected)
{
    const std::uint32_t top = std::uint32_t(row) * 8 + 4;
    bool underlined = true;
    for (std::uint32_t x = 0; x < 120 && underlined; ++x)
        underlined = s.at(x + 4, top + 7) == 0;
    for (std::uint32_t y = 0; y < (underlined ? 7u : 8u); ++y)
        for (std::uint32_t x = 0; x < 120; ++x)
            if (s.at(x + 4, top + y) != expected[y * 120 + x])
                return false;
    return true;
}

long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Figures {
    double firstFrame = -1;      // ms
    std::vector<double> copies;  // ms, sorted
    long resident = -1;          // kB
    double median() const { return copies.empty() ? -1 : copies[copies.size() / 2]; }
    double p90() const { return copies.empty() ? -1 : copies[copies.size() * 9 / 10]; }
};

bool measure(Wayland& w, OutputPictures& s, const std::string& program, const char* backend,
             const GlyphFont& font, Figures& out)
{
    // The output as it is before numora starts: the next capture waits for a change.
    Clock::time_point at;
    capture(w, s, 0, 0, 0, 0, at);
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), "--backend", backend, static_cast<char*>(nullptr));
        _exit(127);
    }
    int x = 0, y = 0;
    bool found = false;
    while (!found && Clock::now() - started < 10s)
        found = capture(w, s, 0, 0, 0, 0, at) && findRows(s, x, y);
    if (!found) {
        std::fprintf(stderr, "numora-native-bench: numora --backend %s showed no window\n", backend);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    out.firstFrame = millis(at - started);
    // The rows' region from its top-left corner, 4 pixels left of and above the first row.
    x -= 4, y -= 4;
    capture(w, s, x, y, 128, 84, at);
    int failures = 0;
    for (int i = 1; i <= 100; ++i) {
        const std::string expression = std::to_string(i) + "*9-" + std::to_string(i % 11);
        const auto expected = expectedRow(font, std::to_string(i * 9 - i % 11));
        const int row = std::min(i - 1, 9);
        copy(w, expression);
        const auto copied = Clock::now();
        bool shown = false;
        while (!shown && Clock::now() - copied < 5s)
            shown = capture(w, s, x, y, 128, 84, at) && rowShown(s, row, expected);
        if (shown)
            out.copies.push_back(millis(at - copied));
        else
            ++failures;
    }
    out.resident = residentKilobytes(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::sort(out.copies.begin(), out.copies.end());
    if (failures)
        std::fprintf(stderr, "numora-native-bench: %d of 100 copies never showed (--backend %s)\n",
                     failures, backend);
    return failures == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : besideThisProgram(argv[0], "numora");
    const std::string fontFile = argc > 2 ? argv[2] : besideThisProgram(argv[0], "font.bmp");
    GlyphFont font;
    if (!loadGlyphFont(fontFile, font)) {
        std::fprintf(stderr, "numora-native-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }
    Wayland w;
    w.display = wl_display_connect(nullptr);
    if (!w.display || !openClipboard(w)) {
        std::fputs("numora-native-bench: no Wayland compositor with data-control\n", stderr);
        return 2;
    }
    OutputPictures s;
    wl_registry* registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &screenRegistry, &s);
    wl_display_roundtrip(w.display);
    if (!s.output || !s.shm || !s.manager) {
        std::fputs("numora-native-bench: the compositor offers no screencopy\n", stderr);
        return 2;
    }
    Figures native, x11;
    const bool ok = measure(w, s, program, "wayland", font, native) &&
                    measure(w, s, program, "x11", font, x11);
    if (native.copies.empty() || x11.copies.empty())
        return 1;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("copy to pixels, median (p90, min): native %.2f ms (%.2f, %.2f), X11 %.2f ms "
                "(%.2f, %.2f); ratio native/X11 %.2f (target: native at most 1 ms)\n",
                native.median(), native.p90(), native.copies.front(), x11.median(), x11.p90(),
                x11.copies.front(), ratio(native.median(), x11.median()));
    std::printf("start to first frame: native %.1f ms, X11 %.1f ms; ratio %.2f (target: native "
                "at most 10 ms)\n",
                native.firstFrame, x11.firstFrame, ratio(native.firstFrame, x11.firstFrame));
    std::printf("resident memory: native %ld kB, X11 %ld kB; ratio %.2f (target: at most 1)\n",
                native.resident, x11.resident,
                ratio(double(native.resident), double(x11.resident)));
    dropBuffer(s);
    wl_display_disconnect(w.display);
    return ok ? 0 : 1;
}
