// The CLIPBOARD selection both ways (ICCCM 2): fetching another program's text, serving our
// own to anyone who asks, large texts in pieces (INCR), and handing our text to a
// clipboard manager when the program ends.
#include "platform/x11/xdesktop.h"
#include "util/error.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <climits>

namespace numora::platform::x11 {

namespace {

constexpr const char* module = "x11 clipboard";

// A read of another program's clipboard ends after this time, however its answers and the
// pieces of a large text arrive: an owner that has not answered by then gives an empty
// text, and the window goes back to the user.
constexpr auto answerTime = std::chrono::seconds(1);
// A reader that stops taking the pieces of our text is given up after this time.
constexpr auto readerPatience = std::chrono::seconds(5);
// How long the program's end waits for the clipboard manager to take our text.
constexpr auto managerTime = std::chrono::seconds(2);
constexpr std::size_t maxTransfers = 32;
// XGetWindowProperty reads in units of 4 bytes; this many per request.
constexpr long readUnits = 64 * 1024;
// MULTIPLE asks for at most this many conversions at once.
constexpr unsigned long maxPairs = 64;
// Of a list of targets, this many are looked at.
constexpr long maxTargets = 1024;

// Server time wraps; a is earlier than b when b is a little ahead.
bool earlier(Time a, Time b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a)) > 0;
}

enum class Read { text, notText };

} // namespace

// ---------------------------------------------------------------- fetching

std::optional<std::string> XDesktop::clipboardText()
{
    Display* d = display_.get();
    const Window owner = XGetSelectionOwner(d, atoms_.clipboard);
    if (published_ && owner == selectionWindow_.get().id) {
        FirstLine line;
        line.take(published_->data(), published_->size());
        return std::move(line.bytes);
    }
    // The clipboard is read as it is now: changes already announced are covered by this
    // read. The owner query was a round trip, so every announcement made before it has
    // arrived by now.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        dispatch(event);
    }
    std::erase_if(pending_, [](const DesktopEvent& e) {
        return e.kind == DesktopEvent::Kind::clipboardChanged;
    });
    if (owner == None)
        return std::nullopt;

    fetching_ = Fetching{owner};
    fetching_->asked = lastTime_;
    struct Done {
        std::optional<Fetching>& fetching;
        ~Done() { fetching.reset(); }
    } done{fetching_};
    bool failed = false;
    std::optional<std::string> text = readOwnersText(Clock::now() + answerTime, failed);
    // The owner copied again while this read waited for an answer that then never came
    // or was no text: what it copied last is read anew.
    if (failed && fetching_->merged && !fetching_->superseded)
        announceClipboardChange(owner);
    return text;
}

// TARGETS first: it says which text target to ask for, and whether a password manager
// marked the copy as secret. Owners that refuse TARGETS or answer it with something else
// than a list of atoms are asked for the text targets in turn. The whole read, pieces of
// a large text included, has the one deadline.
std::optional<std::string> XDesktop::readOwnersText(Clock::time_point deadline, bool& failed)
{
    const Atom textTargets[] = {atoms_.utf8String, XA_STRING, atoms_.text};
    failed = true;
    std::vector<Atom> offered;
    switch (fetchTargets(deadline, offered)) {
    case Fetch::timedOut:
        return std::string();
    case Fetch::refused:
        offered.assign(std::begin(textTargets), std::end(textTargets));
        break;
    case Fetch::text:
        break;
    }
    auto offers = [&](Atom target) {
        return std::find(offered.begin(), offered.end(), target) != offered.end();
    };
    std::string bytes;
    if (offers(atoms_.passwordManagerHint)) {
        // A hint that cannot be read may hide a secret as well as any other: fail closed.
        Fetch hint = fetchTarget(atoms_.passwordManagerHint, deadline, bytes);
        failed = hint != Fetch::text;
        if (failed || bytes == "secret")
            return std::nullopt;
    }
    bool asked = false;
    for (Atom target : textTargets) {
        if (!offers(target))
            continue;
        asked = true;
        switch (fetchTarget(target, deadline, bytes)) {
        case Fetch::text:
            failed = false;
            return bytes;
        case Fetch::timedOut:
            failed = true;
            return std::string();
        case Fetch::refused:
            break;
        }
    }
    // Refused every text target it offered; an owner that offers none holds no text.
    failed = asked;
    return std::nullopt;
}

void XDesktop::announceClipboardChange(Window owner)
{
    DesktopEvent changed;
    changed.kind = DesktopEvent::Kind::clipboardChanged;
    changed.window = owner;
    pending_.push_back(changed);
}

namespace {

// Reads a property of ours into line and deletes it; text only for 8-bit data. Once line
// is complete the rest is not read. Reading the last part deletes the property already,
// and the owner may write the next piece of an INCR transfer at once: a second delete then
// would take that piece away. empty says whether the property held no bytes at all.
Read readProperty(Display* d, Window window, Atom property, FirstLine& line, Atom& type,
                  bool& empty)
{
    type = None;
    empty = true;
    long offset = 0;
    for (;;) {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(d, window, property, offset, readUnits, True,
                                        AnyPropertyType, &actualType, &format, &items, &after,
                                        &data);
        XMemory<unsigned char> hold(data);
        if (status != Success || actualType == None)
            return Read::notText;
        type = actualType;
        auto giveUp = [&](Read outcome) {
            if (after != 0)
                XDeleteProperty(d, window, property);
            return outcome;
        };
        if (format != 8)
            return giveUp(Read::notText);
        if (items > 0) {
            if (!data)
                return giveUp(Read::notText);
            empty = false;
            line.take(reinterpret_cast<const char*>(data), items);
        }
        if (after == 0)
            return Read::text;
        if (line.complete)
            return giveUp(Read::text);
        // A part that does not fill whole units means the property changed under us.
        if (items % 4 != 0 || items == 0)
            return giveUp(Read::notText);
        offset += static_cast<long>(items / 4);
    }
}

} // namespace

XDesktop::Fetch XDesktop::request(Atom target, Clock::time_point deadline)
{
    Display* d = display_.get();
    Window us = selectionWindow_.get().id;
    const Atom property = transferProperty_;
    XDeleteProperty(d, us, property);
    if (fetching_)
        fetching_->answered = false;
    // Every request of one read names the same time, that of the copy being read: an owner
    // that copied again meanwhile refuses to give the newer copy for it (ICCCM), so the
    // text cannot come from a copy whose targets, and secret mark, were not asked.
    const Time asked = fetching_ ? fetching_->asked : lastTime_;
    XConvertSelection(d, atoms_.clipboard, target, property, us, asked);
    XEvent event;
    // A late answer to an earlier request, which we gave up on, is not this answer: it
    // names a time of its own or a property we no longer read.
    bool answered = awaitEvent(
        event,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == us &&
                   e.xselection.selection == atoms_.clipboard && e.xselection.target == target &&
                   (e.xselection.time == asked || e.xselection.time == CurrentTime) &&
                   (e.xselection.property == property || e.xselection.property == None);
        },
        deadline, [this] { return readGivenUp(); });
    if (!answered) {
        // The owner may still answer, late, into this property: the next read uses another.
        retireTransferProperty();
        return Fetch::timedOut;
    }
    // Answered: whatever the owner announces from now on is a change after this text.
    if (fetching_)
        fetching_->answered = true;
    return event.xselection.property == property ? Fetch::text : Fetch::refused;
}

bool XDesktop::readGivenUp() const
{
    return fetching_ && (fetching_->superseded || fetching_->ownerGone);
}

void XDesktop::retireTransferProperty()
{
    // A few names in turn: an owner that writes into an old one long after is only heard
    // of again once the names come round.
    constexpr unsigned names = 8;
    retiredTransfers_ = (retiredTransfers_ + 1) % names;
    std::string name = "NUMORA_TRANSFER_" + std::to_string(retiredTransfers_);
    if (Atom fresh = XInternAtom(display_.get(), name.c_str(), False); fresh != None)
        transferProperty_ = fresh;
}

XDesktop::Fetch XDesktop::fetchTargets(Clock::time_point deadline, std::vector<Atom>& offered)
{
    Fetch answer = request(atoms_.targets, deadline);
    if (answer != Fetch::text)
        return answer;
    Display* d = display_.get();
    Window us = selectionWindow_.get().id;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, us, transferProperty_, 0, maxTargets, True,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    XMemory<unsigned char> hold(data);
    if (status != Success || type == None)
        return Fetch::refused;
    if (after != 0)
        XDeleteProperty(d, us, transferProperty_);
    if (type == atoms_.incr) {
        // A list of targets in pieces is no list we take; its owner would go on writing.
        retireTransferProperty();
        return Fetch::refused;
    }
    if (format != 32 || !data)
        return Fetch::refused;
    // Format 32 data comes as longs.
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    offered.assign(atoms, atoms + items);
    return Fetch::text;
}

XDesktop::Fetch XDesktop::fetchTarget(Atom target, Clock::time_point deadline, std::string& bytes)
{
    Fetch answer = request(target, deadline);
    if (answer != Fetch::text)
        return answer;
    Display* d = display_.get();
    Window us = selectionWindow_.get().id;
    Atom type = None;
    FirstLine line;
    bool empty = true;
    Read read = readProperty(d, us, transferProperty_, line, type, empty);
    if (type == atoms_.incr)
        return receiveIncrementally(deadline, bytes);
    if (read != Read::text)
        return Fetch::refused;
    bytes = std::move(line.bytes);
    return Fetch::text;
}

// Reading the INCR property deleted it, which asks the owner for the first piece; each
// piece read and deleted asks for the next, until an empty one ends the text. However the
// pieces come, the transfer ends at the read's deadline.
XDesktop::Fetch XDesktop::receiveIncrementally(Clock::time_point deadline, std::string& bytes)
{
    Display* d = display_.get();
    Window us = selectionWindow_.get().id;
    const Atom property = transferProperty_;
    bytes.clear();
    FirstLine line;
    for (;;) {
        XEvent event;
        bool arrived = awaitEvent(
            event,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == us &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            },
            deadline, [this] { return readGivenUp(); });
        // An owner whose pieces come as fast as we take them meets the deadline here.
        if (!arrived || Clock::now() >= deadline) {
            XDeleteProperty(d, us, property);
            retireTransferProperty();
            // A first line that arrived whole is the text, however the rest went.
            if (line.complete) {
                bytes = std::move(line.bytes);
                return Fetch::text;
            }
            return Fetch::timedOut;
        }
        // Pieces after the first line are still read and deleted, so that the owner ends
        // the transfer as it should; only nothing of them is kept.
        Atom type = None;
        bool empty = true;
        FirstLine dropped{{}, true};
        FirstLine& into = line.complete ? dropped : line;
        if (readProperty(d, us, property, into, type, empty) != Read::text) {
            retireTransferProperty();
            return Fetch::timedOut;
        }
        if (empty) {
            bytes = std::move(line.bytes);
            return Fetch::text;
        }
    }
}

// ---------------------------------------------------------------- serving

void XDesktop::publishClipboard(const std::optional<std::string>& text)
{
    Display* d = display_.get();
    Window us = selectionWindow_.get().id;
    if (!text) {
        if (published_) {
            published_.reset();
            if (XGetSelectionOwner(d, atoms_.clipboard) == us) {
                relinquishedAt_ = lastTime_;
                XSetSelectionOwner(d, atoms_.clipboard, None, lastTime_);
            }
        }
        XFlush(d);
        return;
    }
    published_ = std::make_shared<const std::string>(*text);
    ownedSince_ = lastTime_;
    XSetSelectionOwner(d, atoms_.clipboard, us, ownedSince_);
    // A program that copied after the click that led here has the later claim.
    if (XGetSelectionOwner(d, atoms_.clipboard) != us)
        published_.reset();
}

void XDesktop::selectionRequest(const XSelectionRequestEvent& request)
{
    Display* d = display_.get();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    // Clients of old name the target itself as the property.
    Atom property = request.property == None ? request.target : request.property;
    bool ours = request.selection == atoms_.clipboard &&
                request.owner == selectionWindow_.get().id && published_ &&
                (request.time == CurrentTime || !earlier(request.time, ownedSince_));
    if (ours && convertFor(request.requestor, request.target, property))
        reply.xselection.property = property;
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

bool XDesktop::convertFor(Window requestor, Atom target, Atom property)
{
    Display* d = display_.get();
    if (target == atoms_.targets) {
        Atom offered[] = {atoms_.targets,    atoms_.multiple, atoms_.timestamp,
                          atoms_.utf8String, XA_STRING,       atoms_.text, ownMark_};
        const std::size_t listed = std::size(offered) - (ownMark_ == None ? 1 : 0);
        XChangeProperty(d, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered),
                        static_cast<int>(listed));
        return true;
    }
    if (target == atoms_.timestamp) {
        long since = static_cast<long>(ownedSince_);
        XChangeProperty(d, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        return true;
    }
    if (target == atoms_.utf8String || target == atoms_.text)
        return sendText(requestor, property, atoms_.utf8String);
    if (target == XA_STRING)
        return sendText(requestor, property, XA_STRING);
    if (target == atoms_.multiple)
        return convertMultiple(requestor, property);
    return false;
}

// MULTIPLE: the property holds pairs of target and property; each pair is converted, and
// the property of a pair that cannot be is replaced by None (ICCCM 2.6.2).
bool XDesktop::convertMultiple(Window requestor, Atom property)
{
    Display* d = display_.get();
    if (property == atoms_.multiple)
        return false; // a MULTIPLE request must name a property of its own
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, requestor, property, 0, static_cast<long>(2 * maxPairs),
                                    False, AnyPropertyType, &type, &format, &items, &after,
                                    &data);
    XMemory<unsigned char> hold(data);
    if (status != Success || format != 32 || !data || after != 0 || items % 2 != 0 ||
        items > 2 * maxPairs)
        return false;
    // Format 32 data comes as longs.
    std::vector<long> pairs(items);
    checkRange(0, static_cast<std::int64_t>(items), static_cast<std::int64_t>(pairs.size()), module);
    std::copy_n(reinterpret_cast<const long*>(data), items, pairs.begin());
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        checkIndex(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(pairs.size()), module);
        auto target = static_cast<Atom>(pairs[i]);
        auto into = static_cast<Atom>(pairs[i + 1]);
        if (into == None || target == atoms_.multiple || !convertFor(requestor, target, into))
            pairs[i + 1] = None;
    }
    XChangeProperty(d, requestor, property, type == None ? atoms_.atomPair : type, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                    static_cast<int>(pairs.size()));
    return true;
}

bool XDesktop::sendText(Window requestor, Atom property, Atom type)
{
    Display* d = display_.get();
    const std::string& text = *published_;
    if (text.size() <= maxChunk_) {
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        return true;
    }
    sweepTransfers();
    if (transfers_.size() >= maxTransfers)
        return false;
    // INCR: the size goes first; every time the reader deletes the property, the next
    // piece follows. Watching the reader's window must start before it can delete.
    bool ownWindow = requestor == selectionWindow_.get().id || find(requestor);
    if (!ownWindow)
        XSelectInput(d, requestor, PropertyChangeMask | StructureNotifyMask);
    long size = static_cast<long>(std::min<std::size_t>(text.size(), LONG_MAX));
    XChangeProperty(d, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, type, published_, 0, Clock::now()});
    return true;
}

void XDesktop::requestorProperty(const XPropertyEvent& event)
{
    if (event.state != PropertyDelete)
        return;
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const OutgoingTransfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers_.end())
        return;
    const std::string& text = *it->text;
    checkRange(0, static_cast<std::int64_t>(it->offset), static_cast<std::int64_t>(text.size()),
               module);
    std::size_t piece = std::min(text.size() - it->offset, maxChunk_);
    XChangeProperty(display_.get(), it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data() + it->offset),
                    static_cast<int>(piece));
    XFlush(display_.get());
    it->offset += piece;
    it->lastActivity = Clock::now();
    if (piece == 0) {
        Window requestor = it->requestor;
        transfers_.erase(it);
        stopWatchingRequestor(requestor);
    }
}

void XDesktop::requestorGone(Window requestor)
{
    std::erase_if(transfers_, [&](const OutgoingTransfer& t) { return t.requestor == requestor; });
}

void XDesktop::stopWatchingRequestor(Window requestor)
{
    bool stillReading = std::any_of(transfers_.begin(), transfers_.end(), [&](const OutgoingTransfer& t) {
        return t.requestor == requestor;
    });
    if (stillReading || requestor == selectionWindow_.get().id || find(requestor))
        return;
    XSelectInput(display_.get(), requestor, NoEventMask);
}

void XDesktop::sweepTransfers()
{
    const Clock::time_point now = Clock::now();
    std::vector<Window> dropped;
    std::erase_if(transfers_, [&](const OutgoingTransfer& t) {
        if (now - t.lastActivity < readerPatience)
            return false;
        dropped.push_back(t.requestor);
        return true;
    });
    for (Window requestor : dropped)
        stopWatchingRequestor(requestor);
}

void XDesktop::selectionClear(const XSelectionClearEvent& clear)
{
    if (clear.selection == atoms_.clipboard && clear.window == selectionWindow_.get().id)
        published_.reset(); // pieces still going out keep their own copy
}

// XFixes tells of every new CLIPBOARD owner, and of an owner whose window or connection
// went away. Our own write was announced to the viewers inside the write already, so its
// echo here is not a change by another program.
void XDesktop::ownerChanged(const XEvent& event)
{
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != atoms_.clipboard)
        return;
    noteTime(notify.timestamp);
    noteTime(notify.selection_timestamp);
    if (notify.subtype != XFixesSetSelectionOwnerNotify) {
        // The owner is gone and nothing is on the clipboard: there is nothing new to read,
        // and a read that waits for it waits in vain. Its window's id may come back as the
        // window of the next owner, so that id alone does not tell whose change comes next.
        if (fetching_)
            fetching_->ownerGone = true;
        return;
    }
    if (notify.owner == selectionWindow_.get().id)
        return;
    if (notify.owner == None && relinquishedAt_ && *relinquishedAt_ == notify.selection_timestamp) {
        relinquishedAt_.reset();
        return;
    }
    // While a read waits for the owner's answer, a change by that same owner is covered by
    // the answer it gives, so a burst of changes is one read; should no text come of the
    // wait, the owner's changes are read once more afterwards. Another owner makes the read
    // moot: it ends, and the new text is read next.
    if (fetching_ && !fetching_->answered) {
        if (notify.owner == fetching_->owner && !fetching_->ownerGone) {
            fetching_->merged = true;
            return;
        }
        fetching_->superseded = true;
    }
    announceClipboardChange(notify.owner);
}

// ---------------------------------------------------------------- at the end

// A copied row should outlive the program: where a clipboard manager runs, it is asked to
// take the text (freedesktop.org clipboard manager protocol), and we serve it until it
// answers or the time is up.
void XDesktop::handOverToManager()
{
    Display* d = display_.get();
    if (!d || !selectionWindow_ || !published_)
        return;
    Window us = selectionWindow_.get().id;
    if (XGetSelectionOwner(d, atoms_.clipboard) != us ||
        XGetSelectionOwner(d, atoms_.clipboardManager) == None)
        return;
    Atom kept[] = {atoms_.utf8String, XA_STRING, atoms_.text};
    XChangeProperty(d, us, atoms_.saveProperty, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept), static_cast<int>(std::size(kept)));
    XConvertSelection(d, atoms_.clipboardManager, atoms_.saveTargets, atoms_.saveProperty, us,
                      lastTime_);
    const Clock::time_point deadline = Clock::now() + managerTime;
    XEvent event;
    awaitEvent(
        event,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == us &&
                   e.xselection.selection == atoms_.clipboardManager;
        },
        deadline);
    // Pieces of a large text may still be on their way to the manager.
    while (!transfers_.empty() && Clock::now() < deadline) {
        awaitEvent(event, [](const XEvent&) { return false; },
                   std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
}

} // namespace numora::platform::x11
