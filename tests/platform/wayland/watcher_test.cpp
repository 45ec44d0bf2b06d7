// The Wayland clipboard watcher against the tests' compositor, which plays every kind of
// clipboard owner: text and other types, owners that never write or stop halfway, huge
// texts, bursts, secrets, our own copy coming back, and the compositor going away.
#include "platform/wayland/watcher.h"
#include "platform/desktop.h"

#include "compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using numora::platform::clipboardLineKept;
using numora::platform::wayland::ClipboardWatcher;
using numora::platform::wayland::Clock;
using numora::platform::wayland::ownSelectionMark;
using numora::wltest::TestCompositor;
using numora::wltest::writes;

std::unique_ptr<ClipboardWatcher> connect(TestCompositor& compositor)
{
    return ClipboardWatcher::open(compositor.socketName().c_str());
}

// Lets the watcher take in what comes, as the program's loop does, until it announces a
// change or the time is up.
bool awaitChange(ClipboardWatcher& watcher, Clock::duration limit = 5s)
{
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        watcher.pump();
        if (watcher.takeChange())
            return true;
        if (!watcher.active())
            return false;
        std::vector<pollfd> fds = watcher.waitFds();
        poll(fds.data(), fds.size(), 20);
    }
    return false;
}

// What a program that pastes reads from fd, while the watcher serves it.
std::string readPaste(ClipboardWatcher& watcher, int fd)
{
    std::string got;
    char buffer[4096];
    const Clock::time_point end = Clock::now() + 10s;
    while (Clock::now() < end) {
        watcher.pump();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

struct Globals {
    const char* name;
    TestCompositor::Globals globals;
    const char* bound;
};

void PrintTo(const Globals& globals, std::ostream* out)
{
    *out << globals.name;
}

class WaylandWatcherProtocols : public ::testing::TestWithParam<Globals> {};

// Either protocol works alone, and the standard one is preferred.
TEST_P(WaylandWatcherProtocols, ReadsTextOffersAndNothingFromOthers)
{
    TestCompositor compositor(GetParam().globals);
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    EXPECT_STREQ(watcher->protocolName(), GetParam().bound);
    EXPECT_EQ(watcher->clipboardText(), std::nullopt) << "nobody owns the clipboard yet";

    std::vector<std::string> asked;
    compositor.setSelection({"image/png", "STRING", "text/plain;charset=utf-8"},
                            [&](const std::string& mime, int fd) {
                                asked.push_back(mime);
                                writes(mime == "STRING" ? "0" : "6*7\nsecond line")(mime, fd);
                            });
    ASSERT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), "6*7");
    EXPECT_EQ(asked, std::vector<std::string>{"text/plain;charset=utf-8"});

    compositor.setSelection({"image/png"}, writes("\x89PNG"));
    ASSERT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), std::nullopt);

    compositor.clearSelection();
    ASSERT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), std::nullopt);

    // The primary selection is not the clipboard.
    compositor.setPrimarySelection({"text/plain"});
    EXPECT_FALSE(awaitChange(*watcher, 300ms));
}

INSTANTIATE_TEST_SUITE_P(, WaylandWatcherProtocols,
                         ::testing::Values(Globals{"both", {true, true}, "ext"},
                                           Globals{"extOnly", {true, false}, "ext"},
                                           Globals{"wlrOnly", {false, true}, "wlr"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WaylandWatcher, NoDataControlNoWatcher)
{
    TestCompositor compositor({false, false});
    EXPECT_FALSE(connect(compositor));
    EXPECT_FALSE(ClipboardWatcher::open("numora-no-such-compositor"));
}

// A compositor that takes the connection but does not answer is given up on at start:
// the program goes on with X11 alone rather than waiting for it.
TEST(WaylandWatcher, ACompositorThatDoesNotAnswerIsGivenUp)
{
    TestCompositor compositor({true, true});
    std::atomic<bool> hung{false};
    std::thread hang([&] {
        compositor.call([&] {
            hung = true;
            std::this_thread::sleep_for(4s);
        });
    });
    while (!hung)
        std::this_thread::sleep_for(1ms);
    const auto start = Clock::now();
    EXPECT_FALSE(connect(compositor));
    EXPECT_LT(Clock::now() - start, 3500ms);
    hang.join();
    EXPECT_TRUE(connect(compositor)) << "answering again";
}

TEST(WaylandWatcher, EachTextTypeIsRead)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                             "STRING"}) {
        std::string asked;
        compositor.setSelection({"application/octet-stream", type}, [&](const std::string& mime, int fd) {
            asked = mime;
            writes("1+1")(mime, fd);
        });
        ASSERT_TRUE(awaitChange(*watcher)) << type;
        EXPECT_EQ(watcher->clipboardText(), "1+1") << type;
        EXPECT_EQ(asked, type);
    }
}

// Every owner's text comes out as its first line; silence runs into the deadline.
TEST(WaylandWatcher, OwnersThatMisbehave)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    struct Row {
        const char* what;
        std::function<void(const std::string&, int)> owner;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"never writes", [&](const std::string&, int fd) { compositor.keepOpen(fd); }, ""},
        {"closes at once", [](const std::string&, int fd) { close(fd); }, ""},
        {"stops halfway", writes("12+3"), "12+3"},
        {"a line, then silence",
         [&](const std::string&, int fd) {
             if (write(fd, "5*5\nmore", 8) != 8)
                 ADD_FAILURE() << "pipe refused";
             compositor.keepOpen(fd);
         },
         "5*5"},
        {"a part of a line, then silence",
         [&](const std::string&, int fd) {
             if (write(fd, "5*", 2) != 2)
                 ADD_FAILURE() << "pipe refused";
             compositor.keepOpen(fd);
         },
         ""},
        {"a zero byte", writes(std::string("7\0 8", 4)), "7"},
        {"CR LF", writes("1+1\r\n2"), "1+1"},
        {"bad UTF-8", writes("\xff\xfe" "1"), "\xff\xfe" "1"},
        {"empty", writes(""), ""},
    };
    for (const Row& row : rows) {
        compositor.setSelection({"text/plain"}, row.owner);
        ASSERT_TRUE(awaitChange(*watcher)) << row.what;
        EXPECT_EQ(watcher->clipboardText(), row.expected) << row.what;
        EXPECT_TRUE(watcher->active()) << row.what;
    }
}

TEST(WaylandWatcher, HugeTextsKeepTheirFirstLineOnly)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    auto shortFirstLine = std::make_shared<std::string>("2+3\n");
    shortFirstLine->append(50u << 20, 'x');
    compositor.setSelection({"text/plain;charset=utf-8"}, [&](const std::string&, int fd) {
        compositor.writeInThread(fd, shortFirstLine);
    });
    ASSERT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), "2+3");

    auto oneLine = std::make_shared<std::string>(20u << 20, '7');
    compositor.setSelection({"text/plain;charset=utf-8"}, [&](const std::string&, int fd) {
        compositor.writeInThread(fd, oneLine);
    });
    ASSERT_TRUE(awaitChange(*watcher));
    std::optional<std::string> text = watcher->clipboardText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), clipboardLineKept);
}

// 100 owners that never answer take the clipboard within a second, then a real copy comes:
// it is read, and the reads of the burst did not pile up.
TEST(WaylandWatcher, ABurstEndsWithTheNewestCopyRead)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    std::atomic<bool> burstDone = false;
    std::thread burst([&] {
        for (int i = 0; i < 100; ++i) {
            compositor.setSelection({"text/plain"}, [&](const std::string&, int fd) {
                compositor.keepOpen(fd);
            });
            std::this_thread::sleep_for(10ms);
        }
        compositor.setSelection({"text/plain"}, writes("6*7"));
        burstDone = true;
    });
    int reads = 0;
    std::optional<std::string> last;
    const Clock::time_point end = Clock::now() + 20s;
    while (Clock::now() < end && !(burstDone && last == "6*7")) {
        if (awaitChange(*watcher, 100ms)) {
            last = watcher->clipboardText();
            ++reads;
        }
    }
    burst.join();
    EXPECT_EQ(last, "6*7");
    EXPECT_LE(reads, 101);
    EXPECT_FALSE(awaitChange(*watcher, 200ms)) << "nothing is left to announce";
}

// A hint marks a copy as secret: it is not read at all. Any other value is no mark, and a
// hint that does not come in time is taken for one.
TEST(WaylandWatcher, SecretsAreNotRead)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    struct Row {
        const char* what;
        std::function<void(int)> hint;
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows{
        {"secret", [](int fd) { writes("secret")("", fd); }, std::nullopt},
        {"another value", [](int fd) { writes("public")("", fd); }, "4711"},
        {"silent hint", [&](int fd) { compositor.keepOpen(fd); }, std::nullopt},
    };
    for (const Row& row : rows) {
        bool textAsked = false;
        compositor.setSelection({"text/plain;charset=utf-8", "x-kde-passwordManagerHint"},
                                [&](const std::string& mime, int fd) {
                                    if (mime == "x-kde-passwordManagerHint") {
                                        row.hint(fd);
                                        return;
                                    }
                                    textAsked = true;
                                    writes("4711")(mime, fd);
                                });
        ASSERT_TRUE(awaitChange(*watcher)) << row.what;
        EXPECT_EQ(watcher->clipboardText(), row.expected) << row.what;
        EXPECT_EQ(textAsked, row.expected.has_value()) << row.what;
    }
}

// Our own copy is served to programs that paste, and is no change when the compositor
// reports it back, nor when a relay (XWayland's) passes it on under our mark.
TEST(WaylandWatcher, OwnCopyIsServedAndNotAnnounced)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    watcher->publish("12*2\nrest");
    EXPECT_FALSE(awaitChange(*watcher, 300ms));
    ASSERT_TRUE(compositor.clientOwnsSelection());
    auto types = compositor.selectionTypes();
    ASSERT_TRUE(types);
    EXPECT_NE(std::find(types->begin(), types->end(), ownSelectionMark()), types->end());
    EXPECT_NE(std::find(types->begin(), types->end(), "UTF8_STRING"), types->end());
    EXPECT_EQ(readPaste(*watcher, compositor.requestPaste("text/plain;charset=utf-8")),
              "12*2\nrest");
    EXPECT_EQ(readPaste(*watcher, compositor.requestPaste("image/png")), "");
    EXPECT_EQ(watcher->clipboardText(), "12*2");

    // Publishing again replaces our copy without an empty clipboard in between.
    watcher->publish("9");
    EXPECT_FALSE(awaitChange(*watcher, 300ms));
    EXPECT_EQ(readPaste(*watcher, compositor.requestPaste("STRING")), "9");

    compositor.setSelection({"UTF8_STRING", ownSelectionMark()}, writes("9"));
    EXPECT_FALSE(awaitChange(*watcher, 300ms));

    compositor.setSelection({"text/plain"}, writes("1"));
    EXPECT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), "1");

    // Giving up a copy that is no longer ours leaves the clipboard alone; giving up our
    // own empties it, quietly.
    watcher->publish(std::nullopt);
    EXPECT_TRUE(compositor.selectionTypes());
    watcher->publish("3");
    EXPECT_FALSE(awaitChange(*watcher, 300ms));
    watcher->publish(std::nullopt);
    EXPECT_FALSE(awaitChange(*watcher, 300ms));
    EXPECT_FALSE(compositor.selectionTypes());
}

// A program that asks for our text and never reads it holds nothing up.
TEST(WaylandWatcher, AReaderThatStopsHoldsNothingUp)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);
    watcher->publish(std::string(8u << 20, '1'));
    EXPECT_FALSE(awaitChange(*watcher, 200ms));
    const int stalled = compositor.requestPaste("text/plain");
    ASSERT_GE(stalled, 0);
    EXPECT_FALSE(awaitChange(*watcher, 200ms));
    compositor.setSelection({"text/plain"}, writes("2"));
    ASSERT_TRUE(awaitChange(*watcher));
    EXPECT_EQ(watcher->clipboardText(), "2");
    close(stalled);
    watcher->pump();
    EXPECT_TRUE(watcher->active());
}

TEST(WaylandWatcher, CompositorGoingAwayEndsTheWatchQuietly)
{
    TestCompositor compositor({});
    auto watcher = connect(compositor);
    ASSERT_TRUE(watcher);

    // During a read that waits for a silent owner.
    compositor.setSelection({"text/plain"}, [&](const std::string&, int fd) {
        compositor.keepOpen(fd);
    });
    ASSERT_TRUE(awaitChange(*watcher));
    std::thread cut([&] {
        std::this_thread::sleep_for(200ms);
        compositor.disconnectClients();
    });
    std::optional<std::string> text = watcher->clipboardText();
    cut.join();
    EXPECT_EQ(text, "");
    watcher->pump();
    EXPECT_FALSE(watcher->active());
    EXPECT_EQ(watcher->clipboardText(), std::nullopt);
    watcher->publish("1");
    EXPECT_FALSE(watcher->takeChange());
    EXPECT_TRUE(watcher->waitFds().empty());

    // While idle.
    auto second = connect(compositor);
    ASSERT_TRUE(second);
    compositor.disconnectClients();
    EXPECT_FALSE(awaitChange(*second, 1s));
    EXPECT_FALSE(second->active());
}

} // namespace
