// Start-up, the message loop and the error report, with a probe in place of the
// application's main window, on the headless desktop.
#include "framework/window.h"
#include "framework/winmain.h"
#include "platform/headless/headless.h"
#include "support/session.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace numora {
namespace {

using headless::Button;
using headless::HeadlessDesktop;
using headless::Session;

// A main window that records what the framework does to it and acts as a test tells it.
class Probe : public IMainWindow {
public:
    void initialize(const Arguments& args) override
    {
        initializeArgs = args;
        IMainWindow::initialize(args);
    }
    void onInitialize() override { ++onInitializeCalls; }
    void onExit() override { ++onExitCalls; }
    bool onIdle() override { return idleAnswers.empty() ? true : popIdleAnswer(); }
    bool handleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CREATE)
            handleAtCreate = getHandle() == hwnd;
        if (msg == idleMessage)
            idleMessages.push_back({wParam, lParam});
        if (onMessage)
            return onMessage(*this, msg);
        return false;
    }

    std::function<bool(Probe&, UINT)> onMessage;
    std::vector<bool> idleAnswers; // answered front first, then true
    Arguments initializeArgs;
    int onInitializeCalls = 0;
    int onExitCalls = 0;
    bool handleAtCreate = false;
    std::vector<std::pair<WPARAM, LPARAM>> idleMessages;

private:
    bool popIdleAnswer()
    {
        const bool answer = idleAnswers.front();
        idleAnswers.erase(idleAnswers.begin());
        return answer;
    }
};

// The application WinMain takes from makeApplication: it gives the probe as the main
// window object, as numora's gives its window; a test that sets no probe gets a program
// without one.
std::unique_ptr<Probe>& probe()
{
    static std::unique_ptr<Probe> instance;
    return instance;
}
bool makeProbe = true;
std::function<void()> atStartup; // runs where the application makes its main window

class ProbeApplication final : public Application {
public:
    IMainWindow* createMainWindow() override
    {
        if (atStartup)
            atStartup();
        return makeProbe ? probe().get() : nullptr;
    }
};

} // namespace

std::unique_ptr<Application> makeApplication() { return std::make_unique<ProbeApplication>(); }

namespace {

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk = &headless::reset();
        desk->setProgramPath("/opt/numora/bin/numora");
        probe() = std::make_unique<Probe>();
        makeProbe = true;
        atStartup = nullptr;
    }
    void TearDown() override
    {
        session.reset();
        setMainWindow(nullptr);
        probe().reset();
        setClassNameBack();
    }

    void start(const char* commandLine = "")
    {
        line.assign(commandLine, commandLine + std::char_traits<char>::length(commandLine) + 1);
        session = std::make_unique<Session>([this] {
            return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
        });
    }

    static void setClassNameBack()
    {
        Probe restorer;
        restorer.setClassName("Tesk");
    }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const headless::MessageBoxShown& box : desk->messageBoxes()) {
            EXPECT_EQ(box.caption, "Error");
            texts.push_back(box.text);
        }
        return texts;
    }

    HeadlessDesktop* desk = nullptr;
    std::unique_ptr<Session> session;
    std::vector<char> line;
};

TEST_F(StartUp, WithoutMainWindowEndsWithMinusOneAndShowsNothing)
{
    makeProbe = false;
    start();
    ASSERT_TRUE(session->finished());
    EXPECT_EQ(session->exitCode(), -1);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(desk->findWindow("Tesk"), nullptr);
}

TEST_F(StartUp, InitializeGetsProgramPathAndCommandLineWords)
{
    struct Row {
        const char* commandLine;
        Arguments expected;
    };
    const std::vector<Row> rows = {
        {"", {"/opt/numora/bin/numora"}},
        {"one   two", {"/opt/numora/bin/numora", "one", "two"}},
        {" \"a b\"\t", {"/opt/numora/bin/numora", "\"a", "b\""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine);
        SetUp();
        start(row.commandLine);
        ASSERT_FALSE(session->finished());
        EXPECT_EQ(probe()->initializeArgs, row.expected);
        EXPECT_EQ(probe()->onInitializeCalls, 1) << "the default initialize calls onInitialize";
        EXPECT_EQ(probe()->modulePath(), "/opt/numora/bin/numora");
        EXPECT_EQ(probe()->instance(), GetModuleHandleA(nullptr));
        TearDown();
    }
}

TEST_F(StartUp, WindowIsCreatedFromTheParametersAndKnowsItsHandleAtCreate)
{
    probe()->setClassName("Probe");
    probe()->setup("probe window", 200, 100);
    start();
    HWND window = desk->findWindow("Probe");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(probe()->getHandle(), window);
    EXPECT_TRUE(probe()->handleAtCreate);
    EXPECT_EQ(desk->title(window), "probe window");
    EXPECT_EQ(desk->clientArea(window).width, 200);
    EXPECT_EQ(desk->clientArea(window).height, 100);
    RECT expected{0, 0, 200, 100};
    AdjustWindowRectEx(&expected, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, FALSE, 0);
    const RECT outer = desk->outerRect(window);
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);
}

TEST_F(StartUp, ContainsPointIsTheClientArea)
{
    probe()->setup("probe", 30, 20);
    start();
    struct Row {
        int32_t x;
        int32_t y;
        bool inside;
    };
    const Row rows[] = {
        {0, 0, true}, {29, 19, true}, {-1, 0, false}, {0, -1, false},
        {30, 0, false}, {0, 20, false}, {30, 20, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(probe()->containsPoint(row.x, row.y), row.inside) << row.x << ", " << row.y;
    EXPECT_EQ(probe()->params().clientWidth, 30);
    EXPECT_EQ(probe()->params().clientHeight, 20);
}

TEST_F(StartUp, IdleMessageGoesOutWhenOnIdleSaysFalse)
{
    probe()->idleAnswers = {false, false};
    start();
    ASSERT_FALSE(session->finished());
    ASSERT_EQ(probe()->idleMessages.size(), 2u);
    for (const auto& [wParam, lParam] : probe()->idleMessages) {
        EXPECT_EQ(wParam, WPARAM{0});
        EXPECT_EQ(lParam, LPARAM{0});
    }
}

TEST_F(StartUp, DestroyingTheWindowEndsTheProgramEvenWhenTheWindowHandlesIt)
{
    // The window destroys itself on the idle message and claims WM_DESTROY.
    probe()->idleAnswers = {false};
    probe()->onMessage = [](Probe& window, UINT msg) {
        if (msg == idleMessage)
            window.destroy();
        return msg == WM_DESTROY || msg == idleMessage;
    };
    start();
    ASSERT_TRUE(session->finished());
    EXPECT_EQ(session->exitCode(), 0);
    EXPECT_EQ(probe()->onExitCalls, 1);
    EXPECT_EQ(probe()->getHandle(), nullptr);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(StartUp, ClosingByTheSystemEndsWithExitCodeZero)
{
    start();
    desk->closeWindow(desk->findWindow("Tesk"));
    EXPECT_FALSE(session->runUntilIdle());
    EXPECT_EQ(session->exitCode(), 0);
    EXPECT_EQ(probe()->onExitCalls, 1);
}

TEST_F(StartUp, FailuresReachTheOneErrorBox)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"class cannot be registered",
         [] {
             // Someone else has the class name already.
             WNDCLASSA taken{};
             taken.lpfnWndProc = DefWindowProcA;
             taken.lpszClassName = "Tesk";
             RegisterClassA(&taken);
         },
         "Fail to create window"},
        {"loop ends with a non-zero exit code",
         [] {
             probe()->onMessage = [](Probe&, UINT msg) {
                 if (msg == WM_CREATE)
                     PostQuitMessage(3);
                 return false;
             };
         },
         "Failure in main loop"},
        {"a message handler raises",
         [] {
             probe()->idleAnswers = {false};
             probe()->onMessage = [](Probe&, UINT msg) -> bool {
                 if (msg == idleMessage)
                     throw AssertionError("probe", "broken");
                 return false;
             };
         },
         AssertionError("probe", "broken").what()},
        {"start-up raises",
         [] { atStartup = [] { throw FileError("font.bmp", "cannot open"); }; },
         FileError("font.bmp", "cannot open").what()},
    };
    for (const Row& row : rows) {
        SetUp();
        row.arrange();
        start();
        ASSERT_TRUE(session->finished()) << row.name;
        // A failure ends the program as one: a launcher can tell it from a normal quit.
        EXPECT_EQ(session->exitCode(), 1) << row.name;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{row.text}) << row.name;
        EXPECT_EQ(probe()->onExitCalls, 0) << row.name;
        TearDown();
    }
}

// However the system reaches a message handler (creating the window, dispatching a posted
// message, a message sent while the loop waits, a clipboard change it announces), an error
// the handler raises stays on the program's side of the window procedure. The loop ends,
// the first error reaches the one error box with exit code 1, and nothing of the program
// hears a message after it.
TEST_F(StartUp, AnErrorInAMessageHandlerNeverCrossesTheWindowProcedure)
{
    constexpr UINT raiseMessage = WM_USER + 7;
    struct Row {
        const char* name;
        UINT raisingMessage;
        // What reaches the handler once the program waits; none: the start does.
        std::function<void(HeadlessDesktop&, HWND)> reach;
    };
    const std::vector<Row> rows = {
        {"creating the window", WM_CREATE, nullptr},
        {"a posted message", raiseMessage,
         [](HeadlessDesktop&, HWND window) { PostMessageA(window, raiseMessage, 0, 0); }},
        {"a message sent while the loop waits", raiseMessage,
         [](HeadlessDesktop&, HWND window) {
             LRESULT answer = -1;
             EXPECT_NO_THROW(answer = SendMessageA(window, raiseMessage, 0, 0));
             EXPECT_EQ(answer, 0) << "the system's default answer";
             EXPECT_NO_THROW(SendMessageA(window, raiseMessage, 1, 0)) << "sent again";
         }},
        {"another program copies", WM_DRAWCLIPBOARD,
         [](HeadlessDesktop& desktop, HWND) { desktop.copyText("1+1"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const std::string text = AssertionError("probe", row.name).what();
        auto raised = std::make_shared<bool>(false);
        auto heardAfter = std::make_shared<int>(0);
        probe()->onMessage = [&row, raised, heardAfter, joined = false](Probe& window,
                                                                       UINT msg) mutable {
            if (*raised)
                ++*heardAfter;
            if (msg == row.raisingMessage && (msg != WM_DRAWCLIPBOARD || joined)) {
                *raised = true;
                throw AssertionError("probe", row.name);
            }
            if (msg == WM_CREATE) {
                // Joining is announced at once, before the window watches for changes.
                SetClipboardViewer(window.getHandle());
                joined = true;
            }
            return false;
        };
        start();
        if (row.reach) {
            ASSERT_FALSE(session->finished());
            HWND window = desk->findWindow("Tesk");
            row.reach(*desk, window);
            // The user goes on meanwhile: nothing of it reaches the program any more.
            desk->movePointerTo(window, 5, 5);
            desk->click(Button::left);
            EXPECT_FALSE(session->runUntilIdle());
        }
        ASSERT_TRUE(session->finished());
        EXPECT_TRUE(*raised);
        EXPECT_EQ(session->exitCode(), 1);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{text});
        EXPECT_EQ(*heardAfter, 0);
        EXPECT_EQ(probe()->onExitCalls, 0);
        TearDown();
    }
}

} // namespace
} // namespace numora
