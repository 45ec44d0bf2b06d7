// The tests' compositor. Both data-control protocols carry the same messages in the same
// order, so one implementation serves both, made with the interfaces of the one bound.
#include "compositor.h"

#include <wayland-server.h>

#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

#include <sys/eventfd.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

namespace numora::wltest {

namespace {

// Events are posted by number with the ext constants, also on wlr resources, so the numbers must
// agree. These checks stop the build if a header ever differs.
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DATA_OFFER == ZWLR_DATA_CONTROL_DEVICE_V1_DATA_OFFER);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION ==
              ZWLR_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_SEND == ZWLR_DATA_CONTROL_SOURCE_V1_SEND);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_CANCELLED == ZWLR_DATA_CONTROL_SOURCE_V1_CANCELLED);
static_assert(EXT_DATA_CONTROL_OFFER_V1_OFFER == ZWLR_DATA_CONTROL_OFFER_V1_OFFER);

struct Protocol {
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
    int version;
};
const Protocol extProtocol{&ext_data_control_manager_v1_interface,
                           &ext_data_control_device_v1_interface,
                           &ext_data_control_source_v1_interface,
                           &ext_data_control_offer_v1_interface, 1};
const Protocol wlrProtocol{&zwlr_data_control_manager_v1_interface,
                           &zwlr_data_control_device_v1_interface,
                           &zwlr_data_control_source_v1_interface,
                           &zwlr_data_control_offer_v1_interface, 2};

// The clipboard's owner: a client's source, or one the test plays.
struct Selection {
    // Sent to clients in this order, one offer event for each.
    std::vector<std::string> types;
    // Null when the test plays the owner. libwayland owns the resource; sourceGone drops the
    // selection when its source is destroyed, so this pointer is not left dangling.
    wl_resource* clientSource = nullptr;
    // Asked only when clientSource is null. If it is empty too, deliver just closes the
    // descriptor.
    TestCompositor::Owner owner;
};

} // namespace

// State shared by the test's thread and the compositor's. Once the thread runs, devices and
// selection are touched only on it, through request handlers or tasks queued by call, so they need
// no lock; the mutex guards tasks alone.
struct TestCompositor::State {
    wl_display* display = nullptr;
    std::string socket;
    std::string runtimeDir; // made by us, removed at the end
    // An eventfd that call writes to, so that a loop blocked in dispatch notices a new task.
    int wake = -1;
    wl_event_source* wakeSource = nullptr;
    std::thread thread;
    // A plain bool is enough: a task sets it on the same thread that run reads it on.
    bool stop = false;
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;

    // The live device resources of all clients: managerGetDataDevice adds them, deviceGone removes
    // them.
    std::vector<wl_resource*> devices;
    // Null when nobody owns the clipboard.
    std::shared_ptr<Selection> selection;
    std::vector<std::thread> writers;
    std::vector<int> kept;

    void run();
    void send(wl_resource* device, const std::shared_ptr<Selection>& what, bool primary);
    void announce(std::shared_ptr<Selection> selection);
    void deliver(const std::shared_ptr<Selection>& selection, const std::string& mime, int fd);
};

namespace {

// User data of a source resource, allocated in managerCreateDataSource and deleted in sourceGone.
struct SourceData {
    TestCompositor::State* state = nullptr;
    std::vector<std::string> types;
    // Set by the first selection request that names the source. From then on it takes no more
    // types and cannot be set again.
    bool used = false;
};

// User data of an offer resource. Sharing the selection keeps its address from being reused while
// the offer lives, so the pointer comparison in offerReceive cannot mistake a later selection for
// this one.
struct OfferData {
    TestCompositor::State* state = nullptr;
    std::shared_ptr<Selection> selection;
};

} // namespace

namespace {

using State = TestCompositor::State;

// Valid only for managers, devices and seats, whose user data is the State itself. Sources and
// offers carry their own structs, with the state inside.
State* stateOf(wl_resource* resource)
{
    return static_cast<State*>(wl_resource_get_user_data(resource));
}

// Pass only managers and devices: whatever is not one of ext's two is taken for wlr, so even an
// ext source would get the wrong answer.
const Protocol* protocolOf(wl_resource* resource)
{
    return wl_resource_instance_of(resource, &ext_data_control_manager_v1_interface, nullptr) ||
                   wl_resource_instance_of(resource, &ext_data_control_device_v1_interface,
                                           nullptr)
               ? &extProtocol
               : &wlrProtocol;
}

void destroyResource(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

// A protocol error is fatal to the client's connection. bindSeat announces no capabilities, so a
// client has no cause to come here.
void notSupported(wl_client*, wl_resource* resource, std::uint32_t)
{
    wl_resource_post_error(resource, 0, "the test compositor has no input devices");
}

// libwayland calls requests by their position in the table, so in this struct and the ones below
// the order of the members must be the order of the requests in the protocol.
struct SeatImplementation {
    void (*getPointer)(wl_client*, wl_resource*, std::uint32_t);
    void (*getKeyboard)(wl_client*, wl_resource*, std::uint32_t);
    void (*getTouch)(wl_client*, wl_resource*, std::uint32_t);
};
const SeatImplementation seatImplementation{notSupported, notSupported, notSupported};

// ---------------------------------------------------------------- offers

struct OfferImplementation {
    void (*receive)(wl_client*, wl_resource*, const char*, std::int32_t);
    void (*destroy)(wl_client*, wl_resource*);
};

// The descriptor belongs to this handler once the request arrives: either it is closed here or
// deliver takes it over.
void offerReceive(wl_client*, wl_resource* offer, const char* mime, std::int32_t fd)
{
    auto* data = static_cast<OfferData*>(wl_resource_get_user_data(offer));
    State* state = data->state;
    // Compares identity, not content: a new selection with the same types still makes the old
    // offer stale. Primary offers end here too, as their selection is never stored in the state.
    if (!data->selection || data->selection != state->selection) {
        close(fd); // an offer that is no longer the selection gives nothing
        return;
    }
    state->deliver(data->selection, mime ? mime : "", fd);
}
const OfferImplementation offerImplementation{offerReceive, destroyResource};

// Runs however the resource ends, by the client's destroy request or by its disconnection, so the
// data is freed in one place.
void offerGone(wl_resource* offer)
{
    delete static_cast<OfferData*>(wl_resource_get_user_data(offer));
}

// ---------------------------------------------------------------- sources

struct SourceImplementation {
    void (*offer)(wl_client*, wl_resource*, const char*);
    void (*destroy)(wl_client*, wl_resource*);
};

void sourceOffer(wl_client*, wl_resource* source, const char* mime)
{
    auto* data = static_cast<SourceData*>(wl_resource_get_user_data(source));
    // deviceSetSelection has copied the list by then, so a later type would never reach the other
    // clients.
    if (data->used) {
        wl_resource_post_error(source, EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
                               "offer after set_selection");
        return;
    }
    data->types.emplace_back(mime ? mime : "");
}
const SourceImplementation sourceImplementation{sourceOffer, destroyResource};

void sourceGone(wl_resource* source)
{
    auto* data = static_cast<SourceData*>(wl_resource_get_user_data(source));
    // Read before the delete, as it is needed afterwards.
    State* state = data->state;
    delete data;
    // A source that goes while it owns the clipboard takes the clipboard with it.
    if (state->selection && state->selection->clientSource == source)
        state->announce(nullptr);
}

// ---------------------------------------------------------------- devices

struct DeviceImplementation {
    void (*setSelection)(wl_client*, wl_resource*, wl_resource*);
    void (*destroy)(wl_client*, wl_resource*);
    void (*setPrimarySelection)(wl_client*, wl_resource*, wl_resource*);
};

// Lets a source be used once, for either selection: one set as primary is refused as clipboard
// later. On false the client has already been sent the error, and the caller must stop.
bool takeSource(wl_resource* device, wl_resource* source)
{
    auto* data = static_cast<SourceData*>(wl_resource_get_user_data(source));
    if (data->used) {
        wl_resource_post_error(device, EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
                               "source used before");
        return false;
    }
    data->used = true;
    return true;
}

void deviceSetSelection(wl_client*, wl_resource* device, wl_resource* source)
{
    State* state = stateOf(device);
    // A null source is the client's way to empty the clipboard.
    if (!source) {
        state->announce(nullptr);
        return;
    }
    if (!takeSource(device, source))
        return;
    auto selection = std::make_shared<Selection>();
    selection->types = static_cast<SourceData*>(wl_resource_get_user_data(source))->types;
    selection->clientSource = source;
    state->announce(selection);
}

// No primary selection is kept or announced for clients; the request only uses up the source.
void deviceSetPrimarySelection(wl_client*, wl_resource* device, wl_resource* source)
{
    if (source)
        takeSource(device, source);
}
const DeviceImplementation deviceImplementation{deviceSetSelection, destroyResource,
                                                deviceSetPrimarySelection};

// Without this, the next announce would post events to a destroyed resource.
void deviceGone(wl_resource* device)
{
    State* state = stateOf(device);
    std::erase(state->devices, device);
}

// ---------------------------------------------------------------- managers

struct ManagerImplementation {
    void (*createDataSource)(wl_client*, wl_resource*, std::uint32_t);
    void (*getDataDevice)(wl_client*, wl_resource*, std::uint32_t, wl_resource*);
    void (*destroy)(wl_client*, wl_resource*);
};

void managerCreateDataSource(wl_client* client, wl_resource* manager, std::uint32_t id)
{
    const Protocol* protocol = protocolOf(manager);
    wl_resource* source =
        wl_resource_create(client, protocol->source, 1, id);
    if (!source) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* data = new SourceData{stateOf(manager), {}, false};
    wl_resource_set_implementation(source, &sourceImplementation, data, sourceGone);
}

// The device takes the manager's version, which send checks before a primary event. The current
// selection follows at once, even when it is null, so a new client learns the clipboard's state
// without waiting for a change.
void managerGetDataDevice(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*)
{
    const Protocol* protocol = protocolOf(manager);
    State* state = stateOf(manager);
    wl_resource* device =
        wl_resource_create(client, protocol->device, wl_resource_get_version(manager), id);
    if (!device) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(device, &deviceImplementation, state, deviceGone);
    state->devices.push_back(device);
    state->send(device, state->selection, false);
}
const ManagerImplementation managerImplementation{managerCreateDataSource, managerGetDataDevice,
                                                  destroyResource};

void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
                 const Protocol& protocol)
{
    wl_resource* manager = wl_resource_create(client, protocol.manager, static_cast<int>(version), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &managerImplementation, data, nullptr);
}

void bindExt(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    bindManager(client, data, version, id, extProtocol);
}

void bindWlr(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    bindManager(client, data, version, id, wlrProtocol);
}

void bindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(seat, &seatImplementation, data, nullptr);
    wl_seat_send_capabilities(seat, 0);
}

// Runs on the loop's thread when the eventfd is readable. One read resets the counter, so two
// calls may be served by one wake-up: the count is 2 and both tasks are in the list.
int wakeUp(int fd, std::uint32_t, void* data)
{
    std::uint64_t count = 0;
    // The read must come before the swap. A task queued after the swap then leaves the descriptor
    // readable for another round; read afterwards, its wake-up could be swallowed and its caller
    // would wait on.
    if (read(fd, &count, sizeof count) < 0) {
        // nothing to take: another wake-up took it
    }
    auto* state = static_cast<State*>(data);
    std::vector<std::function<void()>> tasks;
    {
        // Held only for the swap, so other threads can queue tasks while these run.
        std::lock_guard lock(state->mutex);
        tasks.swap(state->tasks);
    }
    for (auto& task : tasks)
        task();
    return 0;
}

} // namespace

// ---------------------------------------------------------------- the state

void State::send(wl_resource* device, const std::shared_ptr<Selection>& what, bool primary)
{
    const int event = primary ? EXT_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION
                              : EXT_DATA_CONTROL_DEVICE_V1_SELECTION;
    // The primary event came to wlr with version 2, while ext has it from version 1. So a wlr
    // device at version 1 is skipped, and an ext device at version 1 is not.
    if (primary && wl_resource_get_version(device) < 2 &&
        !wl_resource_instance_of(device, &ext_data_control_device_v1_interface, nullptr))
        return;
    // A null offer tells the client that the selection is empty.
    if (!what) {
        wl_resource_post_event(device, static_cast<std::uint32_t>(event), nullptr);
        return;
    }
    const Protocol* protocol = protocolOf(device);
    // Id 0 lets the server side choose the id. Each device gets an offer object of its own for
    // each announcement.
    wl_resource* offer = wl_resource_create(wl_resource_get_client(device), protocol->offer,
                                            wl_resource_get_version(device), 0);
    if (!offer) {
        wl_client_post_no_memory(wl_resource_get_client(device));
        return;
    }
    wl_resource_set_implementation(offer, &offerImplementation, new OfferData{this, what},
                                   offerGone);
    // The order matters: data_offer introduces the object, the offer events list its types, and
    // the last event makes it the selection. With two types the client receives four events.
    wl_resource_post_event(device, EXT_DATA_CONTROL_DEVICE_V1_DATA_OFFER, offer);
    for (const std::string& type : what->types)
        wl_resource_post_event(offer, EXT_DATA_CONTROL_OFFER_V1_OFFER, type.c_str());
    wl_resource_post_event(device, static_cast<std::uint32_t>(event), offer);
}

// Makes next the clipboard, or empties it when next is null, then tells the former client owner
// and every device, including those of the client that set it.
void State::announce(std::shared_ptr<Selection> next)
{
    // Swapped in first, so that an offer of the previous selection is already stale when the
    // events go out.
    std::shared_ptr<Selection> previous = std::exchange(selection, next);
    if (previous && previous->clientSource && (!next || next->clientSource != previous->clientSource))
        wl_resource_post_event(previous->clientSource, EXT_DATA_CONTROL_SOURCE_V1_CANCELLED);
    // Walks a copy, so a change to the list meanwhile cannot upset the loop.
    for (wl_resource* device : std::vector<wl_resource*>(devices))
        send(device, selection, false);
}

// Takes over fd in every branch: it is closed here or handed to the test's owner, who must then
// close it.
void State::deliver(const std::shared_ptr<Selection>& from, const std::string& mime, int fd)
{
    if (from->clientSource) {
        wl_resource_post_event(from->clientSource, EXT_DATA_CONTROL_SOURCE_V1_SEND, mime.c_str(), fd);
        // libwayland duplicates the descriptor for the event. If this copy stayed open, the reader
        // would never see the end of the data.
        close(fd);
    } else if (from->owner) {
        from->owner(mime, fd);
    } else {
        // The reader sees an end of file at once, with no data.
        close(fd);
    }
}

void State::run()
{
    wl_event_loop* loop = wl_display_get_event_loop(display);
    while (!stop) {
        // Posted events wait in buffers. Without a flush before the endless wait, a client could
        // wait for an event while the loop waits for the client.
        wl_display_flush_clients(display);
        wl_event_loop_dispatch(loop, -1);
    }
    // Sends what the last round posted, as the loop ends before its next flush.
    wl_display_flush_clients(display);
}

// ---------------------------------------------------------------- the compositor

TestCompositor::TestCompositor(Globals globals) : state_(std::make_unique<State>())
{
    State& s = *state_;
    // An empty value counts as unset.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        char folder[] = "/tmp/numora-wltest-XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("no folder for the compositor's socket");
        s.runtimeDir = folder;
        // Must come before the socket is added, as libwayland reads the variable then. It changes
        // the whole process, so a client in the same process finds the folder too.
        setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    s.display = wl_display_create();
    if (!s.display)
        throw std::runtime_error("wl_display_create failed");
    // Owners write to readers that may go away: that is a failed write, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    const char* socket = wl_display_add_socket_auto(s.display);
    if (!socket)
        throw std::runtime_error("the compositor found no socket name");
    s.socket = socket;
    wl_global_create(s.display, &wl_seat_interface, 1, &s, bindSeat);
    if (globals.ext)
        wl_global_create(s.display, &ext_data_control_manager_v1_interface, 1, &s, bindExt);
    // Version 2 is the one that has the primary selection.
    if (globals.wlr)
        wl_global_create(s.display, &zwlr_data_control_manager_v1_interface, 2, &s, bindWlr);
    s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(s.display), s.wake,
                                        WL_EVENT_READABLE, wakeUp, &s);
    // Started last, when the display, the globals and the wake-up are in place. The reference
    // stays good because the state lives on the heap until the destructor has joined the thread.
    s.thread = std::thread([&s] { s.run(); });
}

// The loop is stopped first, so that everything after the join runs without a second thread on the
// display or the lists.
TestCompositor::~TestCompositor()
{
    State& s = *state_;
    // Goes through call because the loop may be blocked in dispatch and has to be woken to see the
    // flag.
    call([&s] { s.stop = true; });
    s.thread.join();
    // Each writer ends when its reader has taken all the data or closed its end; until then this
    // waits.
    for (std::thread& writer : s.writers)
        writer.join();
    for (int fd : s.kept)
        close(fd);
    // Dropped before the clients, so that sourceGone finds no selection to clear and announces
    // nothing during the teardown. The state itself must outlive the clients, whose resource
    // destructors use it.
    s.selection.reset();
    wl_display_destroy_clients(s.display);
    // Removed while the loop still exists, since the loop goes with the display, and before its
    // descriptor is closed.
    wl_event_source_remove(s.wakeSource);
    wl_display_destroy(s.display);
    close(s.wake);
    if (!s.runtimeDir.empty()) {
        // rmdir takes only an empty folder, which is why it follows wl_display_destroy, which
        // removes the socket and its lock file.
        rmdir(s.runtimeDir.c_str());
        unsetenv("XDG_RUNTIME_DIR");
    }
}

const std::string& TestCompositor::socketName() const
{
    return state_->socket;
}

// Never call this from the compositor's own thread, such as from an Owner: it would wait for a
// task that only the waiting thread can run.
void TestCompositor::call(const std::function<void()>& fn)
{
    State& s = *state_;
    std::promise<void> done;
    {
        std::lock_guard lock(s.mutex);
        // Capturing by reference works because call does not return before the task has run.
        s.tasks.push_back([&] {
            fn();
            done.set_value();
        });
    }
    // The task is queued before the write, so the woken loop finds it.
    std::uint64_t one = 1;
    if (write(s.wake, &one, sizeof one) < 0)
        throw std::runtime_error("cannot wake the compositor");
    done.get_future().wait();
}

// Leaving clientSource null marks the owner as the test's. A client that owned the clipboard until
// now is told that its source is cancelled.
void TestCompositor::setSelection(std::vector<std::string> types, Owner owner)
{
    call([&] {
        auto selection = std::make_shared<Selection>();
        selection->types = std::move(types);
        selection->owner = std::move(owner);
        state_->announce(selection);
    });
}

void TestCompositor::clearSelection()
{
    call([&] { state_->announce(nullptr); });
}

void TestCompositor::setPrimarySelection(std::vector<std::string> types)
{
    call([&] {
        auto selection = std::make_shared<Selection>();
        selection->types = std::move(types);
        // Sent only to the devices present now; nothing is stored, so a client that connects later
        // does not hear of it.
        for (wl_resource* device : state_->devices)
            state_->send(device, selection, true);
    });
}

// Copies the list on the compositor's thread. An owner with no types gives an empty list, no owner
// gives nullopt.
std::optional<std::vector<std::string>> TestCompositor::selectionTypes()
{
    std::optional<std::vector<std::string>> types;
    call([&] {
        if (state_->selection)
            types = state_->selection->types;
    });
    return types;
}

bool TestCompositor::clientOwnsSelection()
{
    bool owns = false;
    call([&] { owns = state_->selection && state_->selection->clientSource; });
    return owns;
}

// The caller owns the returned read end and must close it. A pipe that cannot be made also gives
// -1.
int TestCompositor::requestPaste(const std::string& mime)
{
    int ends[2];
    // Close-on-exec keeps the write end out of programs the test starts; a copy held there would
    // keep the reader from seeing the end.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    bool asked = false;
    call([&] {
        if (!state_->selection)
            return;
        // The write end now belongs to deliver, so it is closed here only when nobody was asked.
        state_->deliver(state_->selection, mime, ends[1]);
        asked = true;
    });
    if (!asked) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    return ends[0];
}

void TestCompositor::disconnectClients()
{
    // Destroying a client destroys its resources, so sourceGone and deviceGone tidy the state. The
    // socket stays, and new clients can connect.
    call([&] { wl_display_destroy_clients(state_->display); });
}

void TestCompositor::writeInThread(int fd, std::shared_ptr<const std::string> data)
{
    // The thread holds its own share of the text, as the owner that started it has long returned.
    // The list has no lock: owners add to it on the compositor's thread, and the destructor reads
    // it after joining that thread.
    state_->writers.emplace_back([fd, data] {
        std::size_t done = 0;
        while (done < data->size()) {
            // A write may take only part. If the first takes 4096 of 10000 bytes, the next starts
            // at 4096 with 5904 left.
            ssize_t put = write(fd, data->data() + done, data->size() - done);
            if (put <= 0)
                break; // the reader went
            done += static_cast<std::size_t>(put);
        }
        close(fd);
    });
}

void TestCompositor::keepOpen(int fd)
{
    // While this end is open the reader sees neither data nor an end of file. The destructor
    // closes it.
    state_->kept.push_back(fd);
}

TestCompositor::Owner writes(std::string text)
{
    // Captures a copy of the text, so the owner can answer any number of requests. The write runs
    // on the compositor's thread and blocks it when the pipe is full, so this suits short texts.
    return [text](const std::string&, int fd) {
        if (write(fd, text.data(), text.size()) < 0) {
            // the reader went
        }
        close(fd);
    };
}

} // namespace numora::wltest
