// The ATK module's accessible objects as a screen reader holds them: at-spi2-atk's cache
// keeps a reference to every child that children-changed::add names until an idle
// callback, and a screen reader may keep any object for as long as it likes. An object
// whose row has gone must answer as a defunct, empty object, never read a row that is
// gone. The module is loaded as the desktop loads it (dlopen) and connected to the test's
// own bus; the sanitizer build catches any read of freed memory.
#include "platform/atk/atkbridge.h"
#include "support/buildpaths.h"
#include "util/readout.h"

#include <atk/atk.h>
#include <glib.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace numora::platform::atk {
namespace {

std::vector<ReadableRow> rows(int count, const std::string& prefix)
{
    std::vector<ReadableRow> out;
    for (int i = 0; i < count; ++i)
        out.push_back({prefix + std::to_string(i), {2, 2 + 8 * i, 100, 8}});
    return out;
}

// What a reader holds: a reference to each object it has seen, and the defunct states it
// was told of.
struct Reader {
    std::vector<AtkObject*> held;
    std::map<AtkObject*, int> defunctNotices;

    void hold(AtkObject* object)
    {
        held.push_back(ATK_OBJECT(g_object_ref(object)));
        g_signal_connect(object, "state-change", G_CALLBACK(stateChanged), this);
    }
    // The object and its descendants.
    void holdTree(AtkObject* object)
    {
        hold(object);
        for (gint i = 0; i < atk_object_get_n_accessible_children(object); ++i) {
            AtkObject* child = atk_object_ref_accessible_child(object, i);
            holdTree(child);
            g_object_unref(child);
        }
    }
    static void stateChanged(AtkObject* object, const gchar* name, gboolean set, gpointer self)
    {
        if (set && std::string(name) == "defunct")
            ++static_cast<Reader*>(self)->defunctNotices[object];
    }
    static void childAdded(AtkObject*, guint, gpointer child, gpointer self)
    {
        static_cast<Reader*>(self)->hold(ATK_OBJECT(child));
    }
    ~Reader()
    {
        for (AtkObject* object : held) {
            g_signal_handlers_disconnect_by_data(object, this);
            g_object_unref(object);
        }
    }
};

bool defunct(AtkObject* object)
{
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool is = atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
    g_object_unref(states);
    return is;
}

// Everything a screen reader reads of an object.
std::string readAll(AtkObject* object)
{
    std::string seen = atk_object_get_name(object) ? atk_object_get_name(object) : "";
    seen += "|" + std::to_string(atk_object_get_n_accessible_children(object));
    seen += "|" + std::to_string(atk_object_get_index_in_parent(object));
    for (gint i = 0; i < atk_object_get_n_accessible_children(object); ++i)
        if (AtkObject* child = atk_object_ref_accessible_child(object, i))
            g_object_unref(child);
    if (ATK_IS_COMPONENT(object)) {
        gint x = 0, y = 0, width = 0, height = 0;
        atk_component_get_extents(ATK_COMPONENT(object), &x, &y, &width, &height, ATK_XY_WINDOW);
        seen += "|" + std::to_string(width) + "x" + std::to_string(height);
    }
    if (ATK_IS_TEXT(object)) {
        AtkText* text = ATK_TEXT(object);
        const gint count = atk_text_get_character_count(text);
        gchar* all = atk_text_get_text(text, 0, -1);
        seen += "|" + std::string(all) + "|" + std::to_string(count);
        g_free(all);
        for (gint i = 0; i < count; ++i)
            atk_text_get_character_at_offset(text, i);
        gint start = 0, end = 0;
        gchar* line = atk_text_get_string_at_offset(text, 0, ATK_TEXT_GRANULARITY_LINE, &start, &end);
        g_free(line);
    }
    return seen;
}

class AtkObjects : public testing::Test {
protected:
    void SetUp() override
    {
        void* module = dlopen(buildpaths::atkModule, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto make = reinterpret_cast<MakeBridge>(dlsym(module, bridgeEntry));
        ASSERT_NE(make, nullptr);
        bridge_.reset(make());
        ASSERT_NE(bridge_, nullptr);
        readout_.describe(rows(10, "row "));
        bridge_->describeWindow("numora", {100, 100, 200, 100}, true);
        bridge_->readoutChanged(&readout_);
        ASSERT_TRUE(bridge_->start()) << "no bus: run under dbus-run-session";
    }
    // One iteration of GLib's default context, as the program's wait runs it.
    void iterate()
    {
        std::vector<pollfd> fds;
        std::optional<Clock::time_point> deadline = Clock::now();
        bridge_->prepareWait(fds, deadline);
        poll(fds.data(), fds.size(), 0);
        bridge_->dispatch(fds);
    }
    void describe(std::vector<ReadableRow> rows)
    {
        if (readout_.describe(rows))
            bridge_->readoutChanged(&readout_);
    }

    Readout readout_;
    std::unique_ptr<Bridge> bridge_;
};

TEST_F(AtkObjects, RowsThatGoLeaveDefunctObjectsThatReadAsEmpty)
{
    AtkObject* root = atk_get_root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 2) << "the frame and the notification";
    AtkObject* frame = atk_object_ref_accessible_child(root, 0);
    ASSERT_EQ(atk_object_get_n_accessible_children(frame), 10);
    {
        Reader reader;
        reader.holdTree(root);
        g_signal_connect(frame, "children-changed::add", G_CALLBACK(Reader::childAdded), &reader);
        const std::size_t first = reader.held.size();
        ASSERT_EQ(first, 13u);

        // Twice in one iteration: the objects of the first change go with the second,
        // while the reader (and at-spi2-atk) still holds them.
        describe(rows(3, "three "));
        describe(rows(10, "ten "));
        ASSERT_EQ(reader.held.size(), first + 3 + 10);

        int gone = 0;
        for (AtkObject* object : reader.held) {
            const std::string seen = readAll(object);
            if (!defunct(object))
                continue;
            ++gone;
            EXPECT_EQ(reader.defunctNotices[object], 1) << seen;
            EXPECT_EQ(atk_object_get_n_accessible_children(object), 0) << seen;
            EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(object)), 0) << seen;
        }
        EXPECT_EQ(gone, 10 + 3) << "the first ten rows and the three";
        for (gint i = 0; i < 10; ++i) {
            AtkObject* line = atk_object_ref_accessible_child(frame, i);
            EXPECT_FALSE(defunct(line));
            EXPECT_EQ(readAll(line), "ten " + std::to_string(i) + "|0|" + std::to_string(i) +
                                         "|100x8|ten " + std::to_string(i) + "|" +
                                         std::to_string(5 + (i >= 10)));
            g_object_unref(line);
        }
        g_signal_handlers_disconnect_by_data(frame, &reader);
        iterate();
    }
    g_object_unref(frame);
    iterate();
}

// The rows' text comes from the readout as it is, through the one mapping.
TEST_F(AtkObjects, LinesReadTheReadoutsRows)
{
    AtkObject* frame = atk_object_ref_accessible_child(atk_get_root(), 0);
    std::vector<ReadableRow> now = rows(10, "row ");
    now[4].text = "\x01\xe9";
    describe(now);
    AtkObject* line = atk_object_ref_accessible_child(frame, 4);
    gchar* text = atk_text_get_text(ATK_TEXT(line), 0, -1);
    EXPECT_STREQ(text, " \xc3\xa9");
    EXPECT_STREQ(atk_object_get_name(line), " \xc3\xa9");
    EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(line), 0), gunichar{' '});
    EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(line), 1), gunichar{0xE9});
    g_free(text);
    g_object_unref(line);
    g_object_unref(frame);
}

} // namespace
} // namespace numora::platform::atk
