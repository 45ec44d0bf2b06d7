// The Wayland clipboard through data-control: ext-data-control-v1 where the compositor
// offers it, else its older wlroots form, zwlr-data-control-unstable-v1. Both carry the
// same messages in the same order (the checks below hold the generated headers to it), so
// one set of calls serves both, made with the interfaces of the one bound.
#include "platform/wayland/watcher.h"
#include "platform/desktop.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <bit>
#include <map>
#include <new>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace numora::platform::wayland {

namespace {

static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
              ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE ==
              ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION ==
              ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);

struct Interfaces {
    const char* name;
    const char* global;
    std::uint32_t version; // the highest we speak
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
};

const Interfaces extInterfaces{"ext", "ext_data_control_manager_v1", 1,
                               &ext_data_control_manager_v1_interface,
                               &ext_data_control_device_v1_interface,
                               &ext_data_control_source_v1_interface,
                               &ext_data_control_offer_v1_interface};
// Version 2 adds the primary selection, whose offers we only let go of.
const Interfaces wlrInterfaces{"wlr", "zwlr_data_control_manager_v1", 2,
                               &zwlr_data_control_manager_v1_interface,
                               &zwlr_data_control_device_v1_interface,
                               &zwlr_data_control_source_v1_interface,
                               &zwlr_data_control_offer_v1_interface};

// The text types, most wanted first.
constexpr const char* textTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                     "TEXT", "STRING"};
constexpr unsigned textTypeCount = static_cast<unsigned>(std::size(textTypes));
// Password managers mark what they copy with this type; its content "secret" keeps the copy
// off the screen.
constexpr const char* secretHintType = "x-kde-passwordManagerHint";
constexpr std::string_view secretHintValue = "secret";

// The compositor has this long to answer at start.
constexpr auto startTime = std::chrono::seconds(2);
// An owner has this long to hand over its whole text.
constexpr auto readTime = std::chrono::seconds(1);
// A reader that stops taking our text is given up after this time.
constexpr auto readerPatience = std::chrono::seconds(5);
constexpr std::size_t maxWriters = 32;
constexpr std::size_t readChunk = 64 * 1024;
// How often a read that waits lets the program serve its other connection, in ms.
constexpr int waitingTick = 10;

// What an offer said of itself in its offer events.
struct Offer {
    unsigned textTypes = 0; // bit i: textTypes[i] is offered
    bool secretHint = false;
    bool ours = false;
};

struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

std::string ownSelectionMark()
{
    return "application/x-numora-own-" + std::to_string(getpid());
}

struct ClipboardWatcher::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    const Interfaces* interfaces = nullptr;
    std::uint32_t extName = 0, extVersion = 0, wlrName = 0, wlrVersion = 0;
    wl_proxy* manager = nullptr;
    wl_proxy* device = nullptr;
    bool lost = false;

    std::map<wl_proxy*, Offer> offers; // introduced and not let go of yet
    wl_proxy* selection = nullptr;     // the offer of the current selection, or null
    std::uint64_t selections = 0;      // counts selection events
    bool changed = false;
    bool relinquished = false;         // we unset the selection; its echo is no change

    std::string mark = ownSelectionMark();
    wl_proxy* source = nullptr;        // ours, while it may be the selection
    std::shared_ptr<const std::string> published;
    struct Writer {
        int fd = -1;
        std::shared_ptr<const std::string> text;
        std::size_t offset = 0;
        Clock::time_point lastActivity;
    };
    std::vector<Writer> writers;
    bool flushBlocked = false;

    ~Connection();
    std::uint32_t version(wl_proxy* proxy) const { return wl_proxy_get_version(proxy); }
    void letGo(wl_proxy* offer);
    void lose();
    void flush();
    // Takes in and handles what the compositor sent, waiting up to waitMs for something
    // when nothing has come yet.
    void pump(int waitMs = 0);
    bool roundtrip(Clock::time_point deadline);
    void serveWriters();
    void serve(const char* mime, int fd);
    enum class Transfer { ended, timedOut, superseded, failed };
    Transfer receive(wl_proxy* offer, const char* mime, Clock::time_point deadline,
                     FirstLine& line, const std::function<void()>& whileWaiting);
};

namespace {

using Connection = ClipboardWatcher::Connection;

// The listeners' layouts follow the generated ones of both protocols.
struct DeviceListener {
    void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
    void (*primarySelection)(void*, wl_proxy*, wl_proxy*);
};
struct OfferListener {
    void (*offer)(void*, wl_proxy*, const char*);
};
struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, std::int32_t);
    void (*cancelled)(void*, wl_proxy*);
};

template <class Listener>
void listen(wl_proxy* proxy, const Listener& listener, Connection* connection)
{
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)),
                          connection);
}

void offerType(void* data, wl_proxy* proxy, const char* mime)
{
    auto* c = static_cast<Connection*>(data);
    auto it = c->offers.find(proxy);
    if (it == c->offers.end() || !mime)
        return;
    for (unsigned i = 0; i < textTypeCount; ++i)
        if (std::strcmp(mime, textTypes[i]) == 0)
            it->second.textTypes |= 1u << i;
    if (std::strcmp(mime, secretHintType) == 0)
        it->second.secretHint = true;
    if (c->mark == mime)
        it->second.ours = true;
}
const OfferListener offerListener{offerType};

// The listeners are called from libwayland's C frames, which no exception may cross.
void dataOffer(void* data, wl_proxy*, wl_proxy* offer)
{
    auto* c = static_cast<Connection*>(data);
    if (!offer)
        return;
    try {
        c->offers[offer] = Offer{};
    } catch (const std::bad_alloc&) {
        // Unrecorded, the offer reads as no text; it is let go of at once.
        wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr,
                               c->version(offer), WL_MARSHAL_FLAG_DESTROY);
        return;
    }
    listen(offer, offerListener, c);
}

void selection(void* data, wl_proxy*, wl_proxy* offer)
{
    auto* c = static_cast<Connection*>(data);
    if (c->selection && c->selection != offer)
        c->letGo(c->selection);
    c->selection = offer;
    ++c->selections;
    if (!offer) {
        if (!c->relinquished)
            c->changed = true;
        c->relinquished = false;
        return;
    }
    c->relinquished = false;
    auto it = c->offers.find(offer);
    if (it == c->offers.end() || !it->second.ours)
        c->changed = true;
}

void finished(void* data, wl_proxy*)
{
    static_cast<Connection*>(data)->lost = true;
}

// The primary selection (what is marked, pasted with the middle button) is not the
// clipboard; its offers are let go of at once.
void primarySelection(void* data, wl_proxy*, wl_proxy* offer)
{
    auto* c = static_cast<Connection*>(data);
    if (offer && offer != c->selection)
        c->letGo(offer);
}
const DeviceListener deviceListener{dataOffer, selection, finished, primarySelection};

void sourceSend(void* data, wl_proxy* source, const char* mime, std::int32_t fd)
{
    auto* c = static_cast<Connection*>(data);
    if (source != c->source) {
        close(fd);
        return;
    }
    try {
        c->serve(mime, fd);
    } catch (const std::bad_alloc&) {
        close(fd); // the reader gets nothing rather than the program ending
    }
}

void sourceCancelled(void* data, wl_proxy* source)
{
    auto* c = static_cast<Connection*>(data);
    if (source == c->source)
        c->source = nullptr;
    wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr,
                           wl_proxy_get_version(source), WL_MARSHAL_FLAG_DESTROY);
}
const SourceListener sourceListener{sourceSend, sourceCancelled};

void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                    std::uint32_t version)
{
    auto* c = static_cast<Connection*>(data);
    std::string_view which = interface ? interface : "";
    if (which == wl_seat_interface.name && !c->seat)
        c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (which == extInterfaces.global) {
        c->extName = name;
        c->extVersion = version;
    } else if (which == wlrInterfaces.global) {
        c->wlrName = name;
        c->wlrVersion = version;
    }
}
void registryGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};

void syncDone(void* data, wl_callback*, std::uint32_t)
{
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener syncListener{syncDone};

bool isTextType(const char* mime)
{
    return mime && std::any_of(std::begin(textTypes), std::end(textTypes),
                               [&](const char* t) { return std::strcmp(mime, t) == 0; });
}

} // namespace

// ---------------------------------------------------------------- the connection

Connection::~Connection()
{
    for (const Writer& w : writers)
        close(w.fd);
    if (!display)
        return;
    // Destroying the objects tells the compositor as long as it listens; after a loss
    // they are only freed here.
    for (auto& [offer, info] : offers)
        wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, version(offer),
                               WL_MARSHAL_FLAG_DESTROY);
    if (source)
        wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr,
                               version(source), WL_MARSHAL_FLAG_DESTROY);
    if (device)
        wl_proxy_marshal_flags(device, EXT_DATA_CONTROL_DEVICE_V1_DESTROY, nullptr,
                               version(device), WL_MARSHAL_FLAG_DESTROY);
    if (manager)
        wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_DESTROY, nullptr,
                               version(manager), WL_MARSHAL_FLAG_DESTROY);
    if (seat)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat));
    if (registry)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(registry));
    if (!lost)
        wl_display_flush(display);
    wl_display_disconnect(display);
}

void Connection::letGo(wl_proxy* offer)
{
    offers.erase(offer);
    wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, version(offer),
                           WL_MARSHAL_FLAG_DESTROY);
}

// The compositor went away or broke the protocol: nothing more will come. Readers of our
// text are let go of; the objects are freed with the connection.
void Connection::lose()
{
    lost = true;
    for (const Writer& w : writers)
        close(w.fd);
    writers.clear();
}

void Connection::flush()
{
    if (lost)
        return;
    flushBlocked = false;
    if (wl_display_flush(display) < 0) {
        if (errno == EAGAIN)
            flushBlocked = true;
        else
            lose();
    }
}

void Connection::pump(int waitMs)
{
    if (lost)
        return;
    while (wl_display_prepare_read(display) != 0) {
        int dispatched = wl_display_dispatch_pending(display);
        if (dispatched < 0)
            return lose();
        if (dispatched > 0)
            waitMs = 0; // something came already: no wait for more
    }
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, waitMs) > 0 && fd.revents != 0) {
        if (wl_display_read_events(display) < 0)
            return lose();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0 || lost)
        return lose();
    serveWriters();
    flush();
}

// Like wl_display_roundtrip, but a compositor that does not answer by the deadline is
// given up on rather than waited for without end.
bool Connection::roundtrip(Clock::time_point deadline)
{
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    if (!callback)
        return false;
    wl_callback_add_listener(callback, &syncListener, &done);
    flush();
    while (!done && !lost && Clock::now() < deadline)
        pump(millisecondsUntil(deadline));
    wl_callback_destroy(callback);
    return done && !lost;
}

// ---------------------------------------------------------------- reading

Connection::Transfer Connection::receive(wl_proxy* offer, const char* mime,
                                         Clock::time_point deadline, FirstLine& line,
                                         const std::function<void()>& whileWaiting)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return Transfer::failed;
    FdCloser readEnd{ends[0]};
    {
        FdCloser writeEnd{ends[1]};
        // Only our end waits without blocking; the owner writes as it always does.
        if (fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0)
            return Transfer::failed;
        // The request carries a copy of the write end; ours closes here, so the end of the
        // owner's writing is the end of the data.
        wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, version(offer),
                               0, mime, ends[1]);
    }
    flush();
    const std::uint64_t asked = selections;
    std::vector<char> buffer(readChunk);
    for (;;) {
        for (;;) {
            ssize_t got = read(ends[0], buffer.data(), buffer.size());
            if (got > 0) {
                line.take(buffer.data(), static_cast<std::size_t>(got));
                // An owner that writes without end, as fast as we read, meets the deadline
                // here: the pipe never runs dry.
                if (Clock::now() >= deadline)
                    return Transfer::timedOut;
                continue;
            }
            if (got == 0)
                return Transfer::ended;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            return Transfer::failed;
        }
        if (Clock::now() >= deadline)
            return Transfer::timedOut;
        if (lost)
            return Transfer::failed;
        pollfd fds[2] = {{ends[0], POLLIN, 0},
                         {wl_display_get_fd(display), static_cast<short>(POLLIN | (flushBlocked ? POLLOUT : 0)), 0}};
        int timeout = millisecondsUntil(deadline);
        if (whileWaiting)
            timeout = std::min(timeout, waitingTick);
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return Transfer::failed;
        if (whileWaiting)
            whileWaiting();
        if (fds[1].revents != 0) {
            // A new selection makes this read moot: the newer text is read next.
            pump();
            if (selections != asked)
                return Transfer::superseded;
        }
    }
}

// ---------------------------------------------------------------- serving

void Connection::serve(const char* mime, int fd)
{
    if (!published || !isTextType(mime) || writers.size() >= maxWriters ||
        fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        close(fd);
        return;
    }
    writers.push_back({fd, published, 0, Clock::now()});
    serveWriters();
}

// Every reader gets as much as it takes now; one that is done, gone, or has taken nothing
// for too long is let go of.
void Connection::serveWriters()
{
    const Clock::time_point now = Clock::now();
    std::erase_if(writers, [&](Writer& w) {
        bool done = false;
        for (;;) {
            const std::string& text = *w.text;
            if (w.offset >= text.size()) {
                done = true;
                break;
            }
            ssize_t put = write(w.fd, text.data() + w.offset, text.size() - w.offset);
            if (put > 0) {
                w.offset += static_cast<std::size_t>(put);
                w.lastActivity = now;
                continue;
            }
            if (put < 0 && errno == EINTR)
                continue;
            done = !(put < 0 && errno == EAGAIN) || now - w.lastActivity >= readerPatience;
            break;
        }
        if (done)
            close(w.fd);
        return done;
    });
}

// ---------------------------------------------------------------- the watcher

std::unique_ptr<ClipboardWatcher> ClipboardWatcher::open(const char* displayName)
{
    if (!displayName) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        if (!name || !*name)
            return nullptr;
    }
    auto c = std::make_unique<Connection>();
    c->display = wl_display_connect(displayName);
    if (!c->display)
        return nullptr;
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &registryListener, c.get());
    // A compositor that does not answer at start is no clipboard to watch.
    const Clock::time_point deadline = Clock::now() + startTime;
    if (!c->roundtrip(deadline))
        return nullptr;
    std::uint32_t name = 0;
    std::uint32_t version = 0;
    if (c->extName) {
        c->interfaces = &extInterfaces;
        name = c->extName;
        version = c->extVersion;
    } else if (c->wlrName) {
        c->interfaces = &wlrInterfaces;
        name = c->wlrName;
        version = c->wlrVersion;
    }
    if (!c->interfaces || !c->seat || version == 0)
        return nullptr;
    c->manager = static_cast<wl_proxy*>(wl_registry_bind(
        c->registry, name, c->interfaces->manager, std::min(version, c->interfaces->version)));
    c->device = wl_proxy_marshal_flags(c->manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                       c->interfaces->device, c->version(c->manager), 0, nullptr,
                                       c->seat);
    listen(c->device, deviceListener, c.get());
    // The first selection event tells what the clipboard holds now: it can be read, but
    // it is no change.
    if (!c->roundtrip(deadline))
        return nullptr;
    c->changed = false;
    // A reader that closes its end early must not end the program with SIGPIPE; the write
    // fails with EPIPE instead.
    struct sigaction action {};
    if (sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    return std::unique_ptr<ClipboardWatcher>(new ClipboardWatcher(std::move(c)));
}

ClipboardWatcher::ClipboardWatcher(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection))
{
}

ClipboardWatcher::~ClipboardWatcher() = default;

const char* ClipboardWatcher::protocolName() const
{
    return connection_->interfaces->name;
}

bool ClipboardWatcher::active() const
{
    return !connection_->lost;
}

void ClipboardWatcher::pump()
{
    connection_->pump();
}

bool ClipboardWatcher::takeChange()
{
    return std::exchange(connection_->changed, false);
}

bool ClipboardWatcher::changePending() const
{
    return connection_->changed;
}

std::vector<pollfd> ClipboardWatcher::waitFds()
{
    Connection& c = *connection_;
    std::vector<pollfd> fds;
    if (c.lost)
        return fds;
    fds.push_back({wl_display_get_fd(c.display),
                   static_cast<short>(POLLIN | (c.flushBlocked ? POLLOUT : 0)), 0});
    for (const Connection::Writer& w : c.writers)
        fds.push_back({w.fd, POLLOUT, 0});
    return fds;
}

std::optional<Clock::time_point> ClipboardWatcher::wakeBy() const
{
    std::optional<Clock::time_point> by;
    for (const Connection::Writer& w : connection_->writers)
        by = std::min(by.value_or(Clock::time_point::max()), w.lastActivity + readerPatience);
    return by;
}

std::optional<std::string> ClipboardWatcher::clipboardText(const std::function<void()>& whileWaiting)
{
    Connection& c = *connection_;
    // The selection is read as it is now: changes announced so far are covered.
    c.pump();
    c.changed = false;
    if (c.lost || !c.selection)
        return std::nullopt;
    auto it = c.offers.find(c.selection);
    if (it == c.offers.end())
        return std::nullopt;
    const Offer offer = it->second;
    wl_proxy* proxy = c.selection;
    if (offer.ours) {
        if (!c.published)
            return std::nullopt;
        FirstLine line;
        line.take(c.published->data(), c.published->size());
        return std::move(line.bytes);
    }
    if (offer.textTypes == 0)
        return std::nullopt;
    const char* mime = textTypes[std::countr_zero(offer.textTypes)];
    const Clock::time_point deadline = Clock::now() + readTime;
    if (offer.secretHint) {
        // A hint that cannot be read in time is taken for a secret.
        FirstLine hint;
        if (c.receive(proxy, secretHintType, deadline, hint, whileWaiting) !=
                Connection::Transfer::ended ||
            hint.bytes == secretHintValue)
            return std::nullopt;
    }
    FirstLine line;
    switch (c.receive(proxy, mime, deadline, line, whileWaiting)) {
    case Connection::Transfer::ended:
        return std::move(line.bytes);
    case Connection::Transfer::timedOut:
    case Connection::Transfer::failed:
        // As on X11: a first line that came whole is the text, however the rest went.
        if (line.complete)
            return std::move(line.bytes);
        return std::string();
    case Connection::Transfer::superseded:
        break;
    }
    return std::string();
}

void ClipboardWatcher::publish(const std::optional<std::string>& text)
{
    Connection& c = *connection_;
    if (c.lost)
        return;
    wl_proxy* previous = std::exchange(c.source, nullptr);
    if (!text) {
        c.published.reset();
        auto it = c.selection ? c.offers.find(c.selection) : c.offers.end();
        if (it != c.offers.end() && it->second.ours) {
            wl_proxy_marshal_flags(c.device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                                   c.version(c.device), 0, nullptr);
            c.relinquished = true;
        }
    } else {
        c.published = std::make_shared<const std::string>(*text);
        c.source = wl_proxy_marshal_flags(c.manager, EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                          c.interfaces->source, c.version(c.manager), 0, nullptr);
        listen(c.source, sourceListener, &c);
        for (const char* type : textTypes)
            wl_proxy_marshal_flags(c.source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr,
                                   c.version(c.source), 0, type);
        wl_proxy_marshal_flags(c.source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr,
                               c.version(c.source), 0, c.mark.c_str());
        wl_proxy_marshal_flags(c.device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                               c.version(c.device), 0, c.source);
    }
    // The old source goes only now: had it gone first, the compositor would have reported
    // an empty clipboard in between, as if another program had cleared it.
    if (previous)
        wl_proxy_marshal_flags(previous, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr,
                               c.version(previous), WL_MARSHAL_FLAG_DESTROY);
    c.flush();
}

} // namespace numora::platform::wayland
