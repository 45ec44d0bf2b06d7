// The accessible objects of the program in ATK, and the bridge that serves them on the
// accessibility bus.
//
// The tree, as screen readers see it:
//   application "numora"
//     frame (the window's title), the window's client area
//       label (row 0's text) ... label (row 9's text), with Text and Component
//     notification (the latest announcement), showing for a few seconds after it
//
// Our objects are of three GObject types of our own: NumoraAccessible (children and
// states), NumoraAccessibleBox (that, with a place on the screen: AtkComponent) and
// NumoraAccessibleLine (that, with text: AtkText). Each instance points at a Node that
// the Tree owns. ATK calls our functions from inside GLib's dispatch or inside our own
// signal emissions, always on the program's one thread; none of them lets an exception
// out.
#include "platform/atk/atkbridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace numora::platform::atk {

namespace {

// How long an announcement's notification stays showing.
constexpr guint notificationSeconds = 5;

// GObject instances, parents and rootTree hold plain pointers into these, so a Node must keep its
// address once make has run. That is why Tree holds its line nodes through unique_ptr: growing the
// vector moves the pointers, not the nodes.
struct Node {
    AtkObject* object = nullptr; // the tree holds one reference
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::string bytes;   // a line's text, as the window shows it
    ScreenRect bounds;   // on the screen
    bool showing = true;
    bool shaped = false; // has a place on the screen
};

// The AtkObject must come first, since GObject treats a pointer to the instance as a pointer to
// its parent type. GObject zero-fills new instances, so node is null until Tree::make sets it, and
// the functions below answer for that case too.
struct NumoraAccessible {
    AtkObject parent;
    Node* node;
};
struct NumoraAccessibleClass {
    AtkObjectClass parent;
};

// AtkObject's class, filled in when the NumoraAccessible class is initialised. The box and line
// types register no class initialiser, so they inherit the slots and leave this alone; if they ran
// it too, refStateSet would end up calling itself.
AtkObjectClass* baseParentClass = nullptr;

Node* nodeOf(gpointer object)
{
    return object ? static_cast<NumoraAccessible*>(object)->node : nullptr;
}

// ---------------------------------------------------------------- AtkObject

gint childCount(AtkObject* object) noexcept
{
    const Node* node = nodeOf(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

// The caller receives a new reference of its own and must release it. An index out of range gives
// null.
AtkObject* refChild(AtkObject* object, gint index) noexcept
{
    const Node* node = nodeOf(object);
    if (!node || index < 0 || static_cast<std::size_t>(index) >= node->children.size())
        return nullptr;
    return ATK_OBJECT(g_object_ref(node->children[static_cast<std::size_t>(index)]->object));
}

// Searched for afresh on each call, so it stays right when lines are replaced. The application
// object has no parent and gives -1, as does a node already taken out of its parent's children.
gint indexInParent(AtkObject* object) noexcept
{
    const Node* node = nodeOf(object);
    if (!node || !node->parent)
        return -1;
    const auto& siblings = node->parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), node);
    return at == siblings.end() ? -1 : static_cast<gint>(at - siblings.begin());
}

// The set comes from AtkObject's own implementation and belongs to the caller. The application
// object, which has no parent, gets nothing added. Visible and showing go together here, just as
// setState announces them together.
AtkStateSet* refStateSet(AtkObject* object) noexcept
{
    AtkStateSet* states = baseParentClass->ref_state_set(object);
    const Node* node = nodeOf(object);
    if (node && node->parent) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
        if (node->showing) {
            atk_state_set_add_state(states, ATK_STATE_VISIBLE);
            atk_state_set_add_state(states, ATK_STATE_SHOWING);
        }
    }
    return states;
}

void accessibleClassInit(gpointer klass, gpointer) noexcept
{
    auto* objectClass = static_cast<AtkObjectClass*>(klass);
    baseParentClass = static_cast<AtkObjectClass*>(g_type_class_peek_parent(klass));
    objectClass->get_n_children = childCount;
    objectClass->ref_child = refChild;
    objectClass->get_index_in_parent = indexInParent;
    objectClass->ref_state_set = refStateSet;
}

// ---------------------------------------------------------------- AtkComponent

void extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
             AtkCoordType coords) noexcept
{
    // Bounds are kept in screen coordinates, so a screen request needs no origin and goes out
    // unchanged. With the frame at (100, 50), a line at (110, 70) is reported to a window request
    // as (10, 20).
    const Node* node = nodeOf(component);
    ScreenRect r = node ? node->bounds : ScreenRect{};
    // Relative to the window (the frame, a child of the application) or to the parent.
    const Node* origin = nullptr;
    if (node && coords == ATK_XY_WINDOW) {
        origin = node;
        // Climbs until the parent is the application: a line ends at the frame, while the frame
        // and the notification are their own origin and so lie at (0, 0).
        while (origin->parent && origin->parent->parent)
            origin = origin->parent;
    } else if (node && coords == ATK_XY_PARENT && node->parent && node->parent->shaped) {
        // Reached just for a parent that has a place of its own. The application has none, so for
        // the frame and the notification a parent request gives screen coordinates.
        origin = node->parent;
    }
    if (origin) {
        r.x -= origin->bounds.x;
        r.y -= origin->bounds.y;
    }
    if (x)
        *x = r.x;
    if (y)
        *y = r.y;
    if (width)
        *width = r.width;
    if (height)
        *height = r.height;
}

void componentInit(gpointer iface, gpointer) noexcept
{
    static_cast<AtkComponentIface*>(iface)->get_extents = extents;
}

// ---------------------------------------------------------------- AtkText
// A line's characters are its bytes, one glyph each.

const std::string& bytesOf(AtkText* text)
{
    // Static because a reference is returned, which must outlive the call when there is no node.
    static const std::string none;
    const Node* node = nodeOf(text);
    return node ? node->bytes : none;
}

// Characters start to end as newly allocated UTF-8, which the caller frees with g_free. A negative
// or too large end means the end of the line: for "1234", start 2 and end -1 give "34". A start
// past the end gives an empty string.
gchar* copyOf(const std::string& bytes, gint start, gint end) noexcept
{
    try {
        const auto size = static_cast<gint>(std::min<std::size_t>(bytes.size(), INT_MAX));
        if (end < 0 || end > size)
            end = size;
        // Clamped after end is settled, so that the range is never reversed and the length below
        // cannot wrap round.
        start = std::clamp(start, 0, end);
        return g_strdup(utf8FromBytes(bytes.substr(static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(end - start)))
                            .c_str());
    } catch (...) {
        // Building the strings can run out of memory, and an exception must not pass through ATK's
        // C frames.
        return g_strdup("");
    }
}

gchar* textBetween(AtkText* text, gint start, gint end) noexcept
{
    return copyOf(bytesOf(text), start, end);
}

gint characterCount(AtkText* text) noexcept
{
    return static_cast<gint>(std::min<std::size_t>(bytesOf(text).size(), INT_MAX));
}

gunichar characterAt(AtkText* text, gint offset) noexcept
{
    const std::string& bytes = bytesOf(text);
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
        return 0;
    // Through unsigned char, so that bytes from 0x80 up do not turn into huge values: 0xE9 gives
    // U+00E9, the same character that utf8FromBytes writes.
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset)]);
}

gint caretOffset(AtkText*) noexcept { return 0; }

gint selectionCount(AtkText*) noexcept { return 0; }

// A character is itself; every larger unit (word, sentence, line, paragraph) the whole
// line, which is one short value.
gchar* unitAt(AtkText* text, gint offset, bool character, gint* start, gint* end) noexcept
{
    const gint count = characterCount(text);
    gint from = 0;
    gint to = count;
    if (character) {
        // An offset at or past the end gives an empty range instead of the last character: with
        // three characters, offset 3 gives from 3, to 3 and an empty string.
        from = std::clamp(offset, 0, count);
        to = std::min(from + 1, count);
    }
    if (start)
        *start = from;
    if (end)
        *end = to;
    return copyOf(bytesOf(text), from, to);
}

gchar* stringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                gint* end) noexcept
{
    return unitAt(text, offset, granularity == ATK_TEXT_GRANULARITY_CHAR, start, end);
}

gchar* textAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
              gint* end) noexcept
{
    return unitAt(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR, start, end);
}

void textInit(gpointer iface, gpointer) noexcept
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = textBetween;
    text->get_character_count = characterCount;
    text->get_character_at_offset = characterAt;
    text->get_caret_offset = caretOffset;
    text->get_n_selections = selectionCount;
    text->get_string_at_offset = stringAt;
    text->get_text_at_offset = textAt;
}

// ---------------------------------------------------------------- types

GType accessibleType()
{
    static const GType type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "NumoraAccessible", sizeof(NumoraAccessibleClass),
        accessibleClassInit, sizeof(NumoraAccessible), nullptr, GTypeFlags{});
    return type;
}

GType boxType()
{
    // A function's static, so the type is registered once, on first use, and its parent type
    // before it. The interface is added before the type is returned, hence before any instance
    // exists. The sizes are the parent's because no fields are added.
    static const GType type = [] {
        const GType t = g_type_register_static_simple(
            accessibleType(), "NumoraAccessibleBox", sizeof(NumoraAccessibleClass), nullptr,
            sizeof(NumoraAccessible), nullptr, GTypeFlags{});
        const GInterfaceInfo component{componentInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

GType lineType()
{
    // Derives from the box type, so a line answers for its place as well as for its text.
    static const GType type = [] {
        const GType t = g_type_register_static_simple(
            boxType(), "NumoraAccessibleLine", sizeof(NumoraAccessibleClass), nullptr,
            sizeof(NumoraAccessible), nullptr, GTypeFlags{});
        const GInterfaceInfo text{textInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_TEXT, &text);
        return t;
    }();
    return type;
}

// ---------------------------------------------------------------- AtkUtil

struct Tree;
// ATK's get_root takes no argument, so the tree it serves has to be global. AtkBridge::start
// refuses to run while another tree is set here, and the destructor clears it.
Tree* rootTree = nullptr;
AtkObject* rootObject() noexcept;
const gchar* toolkitName() noexcept { return "numora"; }
const gchar* toolkitVersion() noexcept { return "1"; }

// Emits just on a real change, so repeating a state costs nothing. Before the node has an object
// the state is merely stored, and refStateSet reports it later.
void setState(Node& node, bool showing)
{
    if (node.showing == showing)
        return;
    node.showing = showing;
    if (node.object) {
        atk_object_notify_state_change(node.object, ATK_STATE_VISIBLE, showing);
        atk_object_notify_state_change(node.object, ATK_STATE_SHOWING, showing);
    }
}

} // namespace

// Reads each byte as the code point of the same number, so one byte gives exactly one character.
// The text functions and signals depend on this: they use byte counts and byte offsets as
// character counts and offsets.
std::string utf8FromBytes(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            // Control characters say nothing useful and are no text: a space.
            out += b < 0x20 || b == 0x7F ? ' ' : c;
        } else {
            // Two bytes are enough for code points up to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then
            // 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

// Everything the bridge knows, whether or not it has started: title, client and described are
// filled by earlier calls so that start can build the objects from them. Once objects exist,
// lines[i] stands for described[i].
struct Tree {
    Node root;
    Node frame;
    Node notification;
    std::vector<std::unique_ptr<Node>> lines;
    std::string title;
    ScreenRect client;
    std::vector<AccessibleLine> described;
    bool started = false;
    // The pending timeout's source id, 0 when there is none.
    guint hideTimer = 0;
    // Set while this thread has acquired the context, so that the destructor releases just what
    // was acquired.
    GMainContext* context = nullptr;
    gint maxPriority = 0;
    std::vector<GPollFD> polled;
    bool prepared = false;

    // The parent's own object must already exist, so nodes are made from the root downwards. The
    // new reference stays in node.object until makeLines or the destructor drops it. No
    // children-changed signal is sent from here; makeLines does that for lines.
    AtkObject* make(Node& node, GType type, AtkRole role, const std::string& name, Node* parent)
    {
        node.object = ATK_OBJECT(g_object_new(type, nullptr));
        static_cast<NumoraAccessible*>(static_cast<gpointer>(node.object))->node = &node;
        node.parent = parent;
        node.shaped = type != accessibleType();
        atk_object_set_role(node.object, role);
        atk_object_set_name(node.object, utf8FromBytes(name).c_str());
        if (parent) {
            atk_object_set_parent(node.object, parent->object);
            parent->children.push_back(&node);
        }
        return node.object;
    }

    // Turns the window's client coordinates into screen ones: with the client area at (100, 50), a
    // line at (10, 20) lands at (110, 70). Both sizes are checked because lines may be described
    // before start has made their nodes.
    void placeLines()
    {
        for (std::size_t i = 0; i < lines.size() && i < described.size(); ++i) {
            const ScreenRect& r = described[i].bounds;
            lines[i]->bounds = {client.x + r.x, client.y + r.y, r.width, r.height};
        }
    }

    // The line nodes for described, made anew when their number changed.
    void makeLines()
    {
        for (const auto& line : lines) {
            // Taken out before the signal, so that a listener that asks for the children sees the
            // new state. Lines go from the front and are the frame's sole children, so the index
            // sent is 0 each time. The reference is dropped last, which keeps the object alive
            // during the emission.
            std::erase(frame.children, line.get());
            if (line->object) {
                if (started)
                    g_signal_emit_by_name(frame.object, "children-changed::remove", 0,
                                          line->object);
                g_object_unref(line->object);
            }
        }
        lines.clear();
        for (const AccessibleLine& line : described) {
            lines.push_back(std::make_unique<Node>());
            Node& node = *lines.back();
            node.bytes = line.text;
            make(node, lineType(), ATK_ROLE_LABEL, line.text, &frame);
            if (started)
                g_signal_emit_by_name(frame.object, "children-changed::add",
                                      static_cast<guint>(lines.size() - 1), node.object);
        }
        placeLines();
    }

    void hideNotification()
    {
        if (hideTimer != 0)
            g_source_remove(hideTimer);
        hideTimer = 0;
        setState(notification, false);
    }

    static gboolean hideLater(gpointer self) noexcept
    {
        auto* tree = static_cast<Tree*>(self);
        // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten first; otherwise
        // hideNotification would later try to remove a source that is gone.
        tree->hideTimer = 0;
        setState(tree->notification, false);
        return G_SOURCE_REMOVE;
    }

    // The order matters: the timer holds a pointer to this tree and goes first, and the hiding is
    // announced while the bridge is still up. Then the objects are released, children before
    // parents. Objects are tested for null since start may never have run.
    ~Tree()
    {
        if (started) {
            hideNotification();
            atk_bridge_adaptor_cleanup();
        }
        for (const auto& line : lines)
            if (line->object)
                g_object_unref(line->object);
        for (Node* node : {&notification, &frame, &root})
            if (node->object)
                g_object_unref(node->object);
        if (rootTree == this)
            rootTree = nullptr;
        if (context)
            g_main_context_release(context);
    }
};

AtkObject* rootObject() noexcept { return rootTree ? rootTree->root.object : nullptr; }

class AtkBridge final : public Bridge {
public:
    bool start() override;
    bool started() const override { return tree_.started; }
    void describeWindow(const std::string& title, const ScreenRect& client, bool showing) override;
    void describeLines(const std::vector<AccessibleLine>& lines) override;
    void announce(const std::string& phrase) override;
    void prepareWait(std::vector<pollfd>& fds, std::optional<Clock::time_point>& deadline) override;
    void dispatch(const std::vector<pollfd>& fds) override;

private:
    Tree tree_;
};

} // namespace

// Returns false if already started, if another tree is in use, or if a step fails. A failure after
// the objects are made leaves them in place, and a second call on the same bridge is then refused.
bool AtkBridge::start()
{
    Tree& t = tree_;
    if (t.started || t.root.object || rootTree)
        return false;
    // ATK asks its AtkUtil for the toolkit's root object; the toolkit is us.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    // These must be in place before atk_bridge_adaptor_init, which asks ATK for the root it is to
    // serve. The class reference is kept, so the functions stay installed.
    util->get_root = rootObject;
    util->get_toolkit_name = toolkitName;
    util->get_toolkit_version = toolkitVersion;
    rootTree = &t;

    t.make(t.root, accessibleType(), ATK_ROLE_APPLICATION, "numora", nullptr);
    t.make(t.frame, boxType(), ATK_ROLE_FRAME, t.title, &t.root);
    t.frame.bounds = t.client;
    t.make(t.notification, boxType(), ATK_ROLE_NOTIFICATION, "", &t.root);
    // Set directly, not through setState, because there is nobody to tell before the bridge is up.
    t.notification.showing = false;
    t.makeLines();

    t.context = g_main_context_default();
    // GLib wants the thread that prepares, checks and dispatches a context to own it. This fails
    // when another thread does; the pointer is then cleared so that the destructor does not
    // release it.
    if (!g_main_context_acquire(t.context)) {
        t.context = nullptr;
        return false;
    }
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0)
        return false;
    t.started = true;
    return true;
}

void AtkBridge::describeWindow(const std::string& title, const ScreenRect& client, bool showing)
{
    Tree& t = tree_;
    if (t.frame.object && title != t.title)
        atk_object_set_name(t.frame.object, utf8FromBytes(title).c_str());
    t.title = title;
    t.client = client;
    t.frame.bounds = client;
    t.placeLines();
    // Last, so that a listener woken by the state change already finds the new title and bounds.
    setState(t.frame, showing);
}

void AtkBridge::describeLines(const std::vector<AccessibleLine>& lines)
{
    Tree& t = tree_;
    const std::vector<AccessibleLine> before = std::exchange(t.described, lines);
    if (!t.root.object)
        return;
    // A different count renumbers the children, so all line nodes are replaced. With equal counts
    // the nodes stay, and each one has a match in lines for the loop below.
    if (before.size() != lines.size()) {
        t.makeLines();
        return;
    }
    t.placeLines();
    bool changed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Node& node = *t.lines[i];
        if (node.bytes == lines[i].text)
            continue;
        changed = true;
        const std::string removed = utf8FromBytes(node.bytes);
        const std::string inserted = utf8FromBytes(lines[i].text);
        // A changed line is sent as a whole removal and a whole insertion: "12" to "123" gives a
        // removal of 2 characters at 0, then an insertion of 3. The bytes change between the two
        // signals, so a listener to the second reads the new text. An empty side sends no signal.
        if (!node.bytes.empty())
            g_signal_emit_by_name(node.object, "text-remove", 0,
                                  static_cast<gint>(node.bytes.size()), removed.c_str());
        node.bytes = lines[i].text;
        if (!node.bytes.empty())
            g_signal_emit_by_name(node.object, "text-insert", 0,
                                  static_cast<gint>(node.bytes.size()), inserted.c_str());
        atk_object_set_name(node.object, inserted.c_str());
    }
    if (changed)
        g_signal_emit_by_name(t.frame.object, "visible-data-changed");
}

void AtkBridge::announce(const std::string& phrase)
{
    Tree& t = tree_;
    if (!t.started)
        return;
    const std::string said = utf8FromBytes(phrase);
    g_signal_emit_by_name(t.frame.object, "announcement", said.c_str());
    // Shown anew for every phrase, so that each is a notification of its own.
    t.hideNotification();
    atk_object_set_name(t.notification.object, said.c_str());
    t.notification.bounds = t.client;
    // Name and bounds are set first, so they are current when this is announced. hideNotification
    // has just cleared the flag and the old timer; without it a phrase within five seconds of the
    // last would cause no state change and be hidden too early.
    setState(t.notification, true);
    t.hideTimer = g_timeout_add_seconds(notificationSeconds, Tree::hideLater, &t);
}

// The first half of one turn of GLib's loop, split so that the caller does the polling: prepare
// and query here, check and dispatch in dispatch(). Descriptors are appended to fds, and the
// deadline is only ever moved earlier.
void AtkBridge::prepareWait(std::vector<pollfd>& fds, std::optional<Clock::time_point>& deadline)
{
    Tree& t = tree_;
    if (!t.started)
        return;
    const bool ready = g_main_context_prepare(t.context, &t.maxPriority) != FALSE;
    gint timeout = -1;
    gint count = 0;
    // Query returns how many entries it needs, even when the array is too small. Starting empty
    // with three needed, the first round returns 3 and grows the array, and the second fills it.
    for (;;) {
        count = g_main_context_query(t.context, t.maxPriority, &timeout, t.polled.data(),
                                     static_cast<gint>(t.polled.size()));
        if (count <= static_cast<gint>(t.polled.size()))
            break;
        t.polled.resize(static_cast<std::size_t>(count));
    }
    t.polled.resize(static_cast<std::size_t>(std::max(count, 0)));
    t.prepared = true;
    for (const GPollFD& p : t.polled)
        fds.push_back({p.fd, static_cast<short>(p.events), 0});
    // A source that is already ready may have no descriptor to wake the poll, so the wait must end
    // at once.
    if (ready)
        timeout = 0;
    // A negative timeout means GLib has no time limit and leaves the deadline alone. With a
    // deadline 500 ms away and a timeout of 200, the deadline becomes 200 ms from now.
    if (timeout >= 0)
        deadline = std::min(deadline.value_or(Clock::time_point::max()),
                            Clock::now() + std::chrono::milliseconds(timeout));
}

// Entry i of fds is matched with polled[i], so the caller must pass the descriptors prepareWait
// appended, in the same order and starting with the first of them.
void AtkBridge::dispatch(const std::vector<pollfd>& fds)
{
    Tree& t = tree_;
    if (!t.prepared)
        return;
    // Cleared before anything runs, so a nested call from a callback does nothing unless
    // prepareWait has run again.
    t.prepared = false;
    for (std::size_t i = 0; i < t.polled.size() && i < fds.size(); ++i)
        t.polled[i].revents = static_cast<gushort>(fds[i].revents);
    // Timers, hideLater among them, and the accessibility bus's requests run inside this dispatch.
    if (g_main_context_check(t.context, t.maxPriority, t.polled.data(),
                             static_cast<gint>(t.polled.size())))
        g_main_context_dispatch(t.context);
}

} // namespace numora::platform::atk

// The module's entry (atkbridge.h): looked up by name, so not mangled. The desktop that
// loaded the module owns what it makes.
extern "C" numora::platform::atk::Bridge* numora_atk_make_bridge()
{
    // Gives null when memory runs out. The bridge comes back not yet started; descriptions given
    // to it before start are kept, but announcements are dropped.
    return new (std::nothrow) numora::platform::atk::AtkBridge();
}
