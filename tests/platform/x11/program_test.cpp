// The numora program on a real (virtual) display: other programs copy with xclip and
// numora-xtool, the user acts through xdotool, and the test looks at the window's pixels,
// properties and position with a connection of its own.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "support/buildpaths.h"
#include "xsupport.h"
#include <X11/Xutil.h>

#include <X11/Xatom.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using namespace numora::xtest;

const std::string program = numora::buildpaths::program;
const std::string xtool = numora::buildpaths::xtool;
const std::string fontFile = numora::buildpaths::font;

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void xdotool(const std::vector<std::string>& words)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    Child child(argv);
    ASSERT_EQ(child.waitExit(), 0) << "xdotool failed";
}

void pointerTo(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

// Another program copies: xclip takes the clipboard and serves it from the background.
void copy(const std::string& text)
{
    std::string file = writeTempFile(text);
    Child xclip({"xclip", "-selection", "clipboard", "-i", file});
    EXPECT_EQ(xclip.waitExit(60s), 0) << "xclip could not copy";
    std::filesystem::remove(file);
}

RunResult paste() { return run({"xclip", "-o", "-selection", "clipboard"}); }

class Numora : public ::testing::Test {
protected:
    Numora() : glyphs_(fontFile) {}

    void SetUp() override
    {
        pointerTo(1000, 740); // far from where the window appears
        errors_ = writeTempFile("");
        start();
    }

    void TearDown() override
    {
        program_.reset();
        std::filesystem::remove(errors_);
    }

    // Starts numora with these words on its command line; at scale N the window is N
    // times as large.
    void start(const std::vector<std::string>& words = {}, int scale = 1)
    {
        ChildOptions options;
        options.errorFile = errors_;
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), words.begin(), words.end());
        program_ = std::make_unique<Child>(argv, options);
        scale_ = scale;
        window_ = x_.waitForClass("numora");
        ASSERT_NE(window_, 0u) << "no window; standard error: " << readFile(errors_);
        // The first paint has happened once the screen colour shows.
        ASSERT_TRUE(eventually([&] {
            Rgb p = x_.picture(window_);
            return p.width == 130 * scale &&
                   p.at((frameWidth + margin) * scale, (frameWidth + margin) * scale) == screenColour;
        }));
    }

    // Screen position of a client point of the window at scale 1: the middle of its block.
    std::pair<int, int> onScreen(int clientX, int clientY)
    {
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        x_.geometry(window_, x, y, width, height);
        return {x + (frameWidth + clientX) * scale_ + (scale_ - 1) / 2,
                y + (frameWidth + clientY) * scale_ + (scale_ - 1) / 2};
    }

    void pointerToClient(int clientX, int clientY)
    {
        auto [x, y] = onScreen(clientX, clientY);
        pointerTo(x, y);
    }

    ::testing::AssertionResult showsRow(int row, const std::string& text,
                                        std::chrono::milliseconds limit = 10s)
    {
        std::string why;
        if (eventually([&] { return glyphs_.rowShows(x_.picture(window_), row, text, &why, scale_); },
                       limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "row " << row << " does not show \"" << text << "\": " << why;
    }

    Inspector x_;
    Glyphs glyphs_;
    std::string errors_;
    std::unique_ptr<Child> program_;
    Window window_ = 0;
    int scale_ = 1;
};

// ---------------------------------------------------------------- the window

TEST_F(Numora, WindowHasItsClassTitleBorderAndAboveState)
{
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(x_.display(), window_, &hint));
    EXPECT_STREQ(hint.res_name, "numora");
    EXPECT_STREQ(hint.res_class, "numora");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(x_.textProperty(window_, "WM_NAME"), "numora");
    EXPECT_EQ(x_.textProperty(window_, "_NET_WM_NAME"), "numora");
    std::vector<std::string> state = x_.atomsProperty(window_, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    // Motif hints: decorations given (flag 2), and none of them.
    std::vector<long> motif = x_.longsProperty(window_, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2);
    EXPECT_EQ(motif[2], 0);

    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x_.geometry(window_, x, y, width, height));
    EXPECT_EQ(width, 130u);
    EXPECT_EQ(height, 90u);
    Rgb picture = x_.picture(window_);
    // The thin frame all round, then the client area's margin in the window colour.
    for (int i = 0; i < 130; ++i) {
        ASSERT_EQ(picture.at(i, 0), 0u) << "top frame at " << i;
        ASSERT_EQ(picture.at(i, 89), 0u) << "bottom frame at " << i;
        if (i >= 1 && i < 129) {
            ASSERT_EQ(picture.at(i, 1), 0xFFFFFFu) << "top margin at " << i;
            ASSERT_EQ(picture.at(i, 88), 0xFFFFFFu) << "bottom margin at " << i;
        }
    }
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(picture.at(0, i), 0u) << "left frame at " << i;
        ASSERT_EQ(picture.at(129, i), 0u) << "right frame at " << i;
    }
    EXPECT_TRUE(glyphs_.rowShows(picture, 0, ""));

    // The icon: width, height, then that many pixels, for each size.
    std::vector<long> icon = x_.longsProperty(window_, "_NET_WM_ICON");
    std::vector<long> sizes;
    for (std::size_t at = 0; at + 2 <= icon.size();) {
        const long side = icon[at];
        ASSERT_EQ(icon[at + 1], side);
        sizes.push_back(side);
        ASSERT_LE(at + 2 + static_cast<std::size_t>(side * side), icon.size());
        EXPECT_EQ(static_cast<unsigned long>(icon[at + 2]) >> 24, 0u) << "corner of " << side;
        at += 2 + static_cast<std::size_t>(side * side);
    }
    EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64, 128}));
}

TEST_F(Numora, RepaintsWhatAnotherWindowCovered)
{
    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    Rgb before = x_.onScreen(window_);

    Display* d = x_.display();
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    x_.geometry(window_, x, y, width, height);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xFF00FF;
    attributes.override_redirect = True;
    Window cover = XCreateWindow(d, x_.root(), x, y, width, height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect,
                                 &attributes);
    XMapRaised(d, cover);
    XSync(d, False);
    // Covered: the screen shows the other window where numora's pixels were.
    ASSERT_TRUE(eventually([&] { return x_.onScreen(window_).at(20, 20) == 0xFF00FFu; }));
    XDestroyWindow(d, cover);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] { return x_.onScreen(window_).pixels == before.pixels; }));
}

// ---------------------------------------------------------------- the clipboard, in

TEST_F(Numora, CopiedExpressionShowsItsValueInTheNextRow)
{
    copy("2*(3+4)");
    EXPECT_TRUE(showsRow(0, "14"));
    copy("1/4");
    EXPECT_TRUE(showsRow(1, "0.25"));
    EXPECT_TRUE(showsRow(0, "14"));
    EXPECT_TRUE(showsRow(2, ""));
}

TEST_F(Numora, MultiLineCopyEvaluatesItsFirstLineOnly)
{
    copy("6*7\n1+1\n3+3\n");
    ASSERT_TRUE(showsRow(0, "42"));
    // The next copy lands in the very next row: nothing else was printed.
    copy("5+5");
    EXPECT_TRUE(showsRow(1, "10"));
    copy("2**10\r\n9");
    EXPECT_TRUE(showsRow(2, "1024"));
}

TEST_F(Numora, TextOfferedOnlyAsStringOrTextIsRead)
{
    std::string file = writeTempFile("3*5");
    ChildOptions options;
    options.captureOutput = true;
    {
        Child owner({xtool, "own", "string", file}, options);
        ASSERT_EQ(owner.readLine(), "owned");
        EXPECT_TRUE(showsRow(0, "15"));
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "4*5";
    {
        Child owner({xtool, "own", "textonly", file}, options);
        ASSERT_EQ(owner.readLine(), "owned");
        EXPECT_TRUE(showsRow(1, "20"));
    }
    std::filesystem::remove(file);
}

TEST_F(Numora, LargeCopiesArriveWholeAndLeaveTheWindowResponsive)
{
    // 20 MB whose first line is the expression: xclip sends it in INCR pieces.
    std::string large = "1+2\n";
    const std::string filler = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstu\n";
    while (large.size() < 20u * 1024 * 1024)
        large += filler;
    copy(large);
    ASSERT_TRUE(showsRow(0, "3", 60s));
    copy("4+4");
    EXPECT_TRUE(showsRow(1, "8"));

    // The same from an owner of ours that always sends pieces: 3 MB ending in the
    // expression's line break.
    std::string pieces(3u * 1024 * 1024, '9');
    pieces.insert(0, "7*7\n");
    std::string file = writeTempFile(pieces);
    ChildOptions options;
    options.captureOutput = true;
    Child owner({xtool, "own", "incr", file}, options);
    ASSERT_EQ(owner.readLine(), "owned");
    EXPECT_TRUE(showsRow(2, "49", 60s));
    std::filesystem::remove(file);
}

TEST_F(Numora, SilentOwnersAndNonTextLeaveTheWindowWorking)
{
    std::string file = writeTempFile("8*8");
    ChildOptions options;
    options.captureOutput = true;
    {
        Child silent({xtool, "own", "silent", file}, options);
        ASSERT_EQ(silent.readLine(), "owned");
        // Let numora give the silent owner up (after its one-second limit) before the
        // next copy: reading late, it would find that copy's text and show it twice.
        std::this_thread::sleep_for(1500ms);
        copy("2+3");
        EXPECT_TRUE(showsRow(0, "5", 20s));
    }
    {
        Child image({xtool, "own", "image", file}, options);
        ASSERT_EQ(image.readLine(), "owned");
        std::this_thread::sleep_for(500ms); // as above: numora has looked and found no text
        copy("3+3");
        EXPECT_TRUE(showsRow(1, "6"));
    }
    // Still evaluating, still answering the pointer.
    pointerToClient(60, 4 + 8 + 3);
    EXPECT_TRUE(eventually([&] { return glyphs_.rowUnderlined(x_.picture(window_), 1); }));
    std::filesystem::remove(file);
}

// A silent owner changes the clipboard 100 times in a second, then another program copies:
// the burst costs the window one wait, not one per change, so the real copy shows and a
// click is answered within seconds (a read per change would take over a minute).
TEST_F(Numora, ABurstOfChangesIsOneReadAndTheWindowKeepsAnswering)
{
    std::string file = writeTempFile("8*8");
    ChildOptions options;
    options.captureOutput = true;
    Child silent({xtool, "burst", "silent", "100", file}, options);
    ASSERT_EQ(silent.readLine(), "owned");
    ASSERT_EQ(silent.readLine(), "done");
    copy("6*7");
    ASSERT_TRUE(showsRow(0, "42", 8s));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] {
        RunResult pasted = paste();
        return pasted.status == 0 && pasted.output == "42";
    }, 8s)) << "pasted: \"" << paste().output << "\"";
    // One row: the silent owner's changes showed nothing, the click printed nothing.
    EXPECT_TRUE(showsRow(1, ""));
    std::filesystem::remove(file);
}

// A password manager's copy is not shown and stays on the clipboard, also when its mark
// never comes; a mark of another value is an ordinary copy.
TEST_F(Numora, CopiesMarkedAsSecretAreNotShown)
{
    std::string file = writeTempFile("4711");
    ChildOptions options;
    options.captureOutput = true;
    for (const char* mode : {"secret", "hintsilent"}) {
        Child owner({xtool, "own", mode, file}, options);
        ASSERT_EQ(owner.readLine(), "owned") << mode;
        RunResult pasted = paste();
        EXPECT_EQ(pasted.output, "4711") << mode;
        // numora has looked (a mark that never comes takes its one second).
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(showsRow(0, "")) << mode;
    }
    copy("1+1");
    EXPECT_TRUE(showsRow(0, "2")) << "a secret took a row";
    Child hinted({xtool, "own", "hinted", file}, options);
    ASSERT_EQ(hinted.readLine(), "owned");
    EXPECT_TRUE(showsRow(1, "4711"));
    std::filesystem::remove(file);
}

// Owners that go away while numora waits for them, or answer late after copying again:
// the copy that comes next is shown, though the next owner's window may have the id of
// the one that went away.
TEST_F(Numora, NoCopyIsLostToOwnersThatVanishOrAnswerLate)
{
    std::string file = writeTempFile("8*8");
    ChildOptions options;
    options.captureOutput = true;
    int row = 0;
    for (const char* mode : {"vanish", "silentquit"}) {
        Child owner({xtool, "own", mode, file}, options);
        ASSERT_EQ(owner.readLine(), "owned") << mode;
        // The vanishing owner ends when numora asks; the silent one after 0.2 s.
        ASSERT_EQ(owner.waitExit(), 0) << mode;
        copy(std::to_string(row + 3) + "*2");
        EXPECT_TRUE(showsRow(row, std::to_string((row + 3) * 2), 5s)) << mode;
        ++row;
    }
    std::string late = writeTempFile("6*7");
    Child owner({xtool, "late", late}, options);
    ASSERT_EQ(owner.readLine(), "owned");
    ASSERT_EQ(owner.readLine(), "copied again");
    EXPECT_TRUE(showsRow(row, "42", 5s));
    EXPECT_TRUE(showsRow(row + 1, ""));
    std::filesystem::remove(file);
    std::filesystem::remove(late);
}

// A text that drips in, one byte every 0.2 s, ends at the read's deadline: the next copy
// is shown soon after, and the window answers the pointer throughout; a right click made
// while it reads ends the program as soon as the read is over.
TEST_F(Numora, ADrippingTransferEndsAtItsDeadline)
{
    std::string file = writeTempFile("1+2" + std::string(200, ' '));
    ChildOptions options;
    options.captureOutput = true;
    {
        Child drip({xtool, "own", "drip", file}, options);
        ASSERT_EQ(drip.readLine(), "owned");
        std::this_thread::sleep_for(300ms);
        const auto copied = Clock::now();
        copy("2+2");
        EXPECT_TRUE(showsRow(0, "4", 10s));
        // A whole read of the dripping text would have taken 10 s and more.
        EXPECT_LT(Clock::now() - copied, 4s);
    }
    Child drip({xtool, "own", "drip", file}, options);
    ASSERT_EQ(drip.readLine(), "owned");
    std::this_thread::sleep_for(300ms);
    pointerToClient(60, 40);
    const auto clicked = Clock::now();
    xdotool({"click", "3"});
    EXPECT_EQ(program_->waitExit(), 0);
    EXPECT_LT(Clock::now() - clicked, 4s);
    std::filesystem::remove(file);
}

// ---------------------------------------------------------------- the clipboard, out

TEST_F(Numora, ClickOnRowCopiesExactlyItsTextAndPrintsNothing)
{
    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] {
        RunResult pasted = paste();
        return pasted.status == 0 && pasted.output == "14";
    })) << "pasted: \"" << paste().output << "\"";
    // numora serves every text form.
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT"}) {
        RunResult pasted = run({"xclip", "-o", "-selection", "clipboard", "-t", target});
        EXPECT_EQ(pasted.output, "14") << target;
    }
    RunResult targets = run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
    EXPECT_NE(targets.output.find("UTF8_STRING"), std::string::npos) << targets.output;
    // Its own copy was not evaluated: the next copy lands in row 1.
    pointerTo(1000, 740);
    copy("9-1");
    EXPECT_TRUE(showsRow(1, "8"));
    EXPECT_TRUE(showsRow(0, "14"));
    EXPECT_TRUE(program_->running());
}

TEST_F(Numora, CopiedRowGoesWithTheProgramWhereNoClipboardManagerRuns)
{
    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    ASSERT_TRUE(eventually([] { return paste().output == "14"; }));
    xdotool({"click", "3"});
    ASSERT_EQ(program_->waitExit(), 0);
    EXPECT_EQ(x_.clipboardOwner(), 0u);
    EXPECT_NE(paste().output, "14");
}

TEST_F(Numora, CopiedRowSurvivesQuittingWhereAClipboardManagerRuns)
{
    ChildOptions options;
    options.captureOutput = true;
    Child manager({xtool, "manager"}, options);
    ASSERT_EQ(manager.readLine(), "managing");
    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    ASSERT_TRUE(eventually([] { return paste().output == "14"; }));
    xdotool({"click", "3"});
    ASSERT_EQ(program_->waitExit(), 0);
    // The manager took the text through MULTIPLE, in both forms alike.
    EXPECT_EQ(manager.readLine(), "saved 2 bytes, the same through STRING");
    RunResult pasted = paste();
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output, "14");
}

// ---------------------------------------------------------------- the pointer

// The window follows the pointer's travel exactly from the first move on, also where the
// pointer runs ahead of it.
TEST_F(Numora, DragMovesTheWindowByThePointersTravel)
{
    int x0 = 0;
    int y0 = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x_.geometry(window_, x0, y0, width, height));
    // The top margin: no row, so the release copies nothing.
    const std::pair<int, int> start = onScreen(60, 1);
    const int sx = start.first;
    const int sy = start.second;
    pointerTo(sx, sy);
    xdotool({"mousedown", "1"});
    int x = 0;
    int y = 0;
    auto movedBy = [&](int dx, int dy) {
        pointerTo(sx + dx, sy + dy);
        return eventually([&] {
            x_.geometry(window_, x, y, width, height);
            return x == x0 + dx && y == y0 + dy;
        });
    };
    EXPECT_TRUE(movedBy(5, 3)) << "window at (" << x << ", " << y << ")";
    EXPECT_TRUE(movedBy(40, 25)) << "window at (" << x << ", " << y << ")";
    pointerTo(sx + 200, sy + 150); // far outside where the window still is
    EXPECT_TRUE(movedBy(217, 163)) << "window at (" << x << ", " << y << ")";
    EXPECT_TRUE(movedBy(190, 170)) << "window at (" << x << ", " << y << ")";
    xdotool({"mouseup", "1"});
    // Later moves without the button do not drag.
    pointerTo(sx + 240, sy + 180);
    pointerTo(900, 700);
    x_.geometry(window_, x, y, width, height);
    EXPECT_EQ(x, x0 + 190);
    EXPECT_EQ(y, y0 + 170);
    EXPECT_TRUE(showsRow(0, ""));
    EXPECT_EQ(x_.clipboardOwner(), 0u); // nothing was copied
}

// A press and release with the hand's tremor in between is a click and copies the row;
// a drag that starts on a row moves the window and leaves the clipboard as it was.
TEST_F(Numora, AClickCopiesADragDoesNot)
{
    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    auto [sx, sy] = onScreen(60, 4 + 3);
    pointerTo(sx, sy);
    xdotool({"mousedown", "1"});
    pointerTo(sx + 2, sy - 1);
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(eventually([] { return paste().output == "14"; })) << paste().output;

    copy("5+5");
    ASSERT_TRUE(showsRow(1, "10"));
    int x0 = 0;
    int y0 = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x_.geometry(window_, x0, y0, width, height));
    std::tie(sx, sy) = onScreen(60, 4 + 3);
    pointerTo(sx, sy);
    xdotool({"mousedown", "1"});
    pointerTo(sx + 40, sy + 25);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(eventually([&] {
        x_.geometry(window_, x, y, width, height);
        return x == x0 + 40 && y == y0 + 25;
    })) << "window at (" << x << ", " << y << ")";
    xdotool({"mouseup", "1"});
    pointerTo(900, 700);
    // The release has been handled once the pointer's leaving has: no underline.
    ASSERT_TRUE(eventually([&] { return glyphs_.rowShows(x_.picture(window_), 0, "14"); }));
    EXPECT_EQ(paste().output, "5+5");
}

TEST_F(Numora, LeavingTheWindowRemovesTheUnderlineAndTakesNoGrab)
{
    pointerToClient(60, 4 + 2 * 8 + 3);
    ASSERT_TRUE(eventually([&] { return glyphs_.rowUnderlined(x_.picture(window_), 2); }));
    // numora holds no grab of its own: another program can take the pointer now.
    Display* d = x_.display();
    EXPECT_EQ(XGrabPointer(d, x_.root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);

    pointerTo(600, 500);
    EXPECT_TRUE(eventually([&] {
        Rgb p = x_.picture(window_);
        return !glyphs_.rowUnderlined(p, 2) && glyphs_.rowShows(p, 2, "");
    }));
}

TEST_F(Numora, RightButtonReleaseEndsTheProgramWithExitCodeZero)
{
    pointerToClient(60, 40);
    xdotool({"mousedown", "3"});
    EXPECT_TRUE(program_->running()); // the press alone does nothing
    xdotool({"mouseup", "3"});
    EXPECT_EQ(program_->waitExit(), 0);
}

TEST_F(Numora, ClosingTheWindowFromTheSystemEndsTheProgramWithExitCodeZero)
{
    std::vector<std::string> protocols = x_.atomsProperty(window_, "WM_PROTOCOLS");
    ASSERT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
    x_.askToClose(window_);
    EXPECT_EQ(program_->waitExit(), 0);
}

// ---------------------------------------------------------------- scale

// A fixture whose test starts numora itself.
class NumoraScale : public Numora {
protected:
    void SetUp() override
    {
        pointerTo(1000, 740);
        errors_ = writeTempFile("");
    }
};

class NumoraScaled : public NumoraScale, public ::testing::WithParamInterface<int> {};

// At scale 2 and 3 the window shows its scale-1 picture block for block, frame and margin
// included, and the pointer finds the rows where they are drawn.
TEST_P(NumoraScaled, IsTheWindowBlockForBlockAndMapsThePointer)
{
    const int scale = GetParam();
    start({"--scale", std::to_string(scale)}, scale);
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x_.geometry(window_, x, y, width, height));
    EXPECT_EQ(width, 130u * static_cast<unsigned>(scale));
    EXPECT_EQ(height, 90u * static_cast<unsigned>(scale));
    Rgb picture = x_.picture(window_);
    // The frame, N pixels wide, then the margin in the window colour, N x 4 wide.
    for (int i = 0; i < 130 * scale; ++i)
        for (int depth = 0; depth < scale; ++depth) {
            ASSERT_EQ(picture.at(i, depth), 0u) << "top frame at " << i;
            ASSERT_EQ(picture.at(i, 90 * scale - 1 - depth), 0u) << "bottom frame at " << i;
        }
    for (int i = 0; i < 90 * scale; ++i)
        for (int depth = 0; depth < scale; ++depth) {
            ASSERT_EQ(picture.at(depth, i), 0u) << "left frame at " << i;
            ASSERT_EQ(picture.at(130 * scale - 1 - depth, i), 0u) << "right frame at " << i;
        }
    for (int i = scale; i < 129 * scale; ++i)
        for (int depth = scale; depth < 5 * scale; ++depth)
            ASSERT_EQ(picture.at(i, depth), 0xFFFFFFu) << "top margin at " << i << ", " << depth;

    copy("2*(3+4)");
    copy("1/3");
    EXPECT_TRUE(showsRow(0, "14"));
    EXPECT_TRUE(showsRow(1, "0.333333333333333333"));
    pointerToClient(60, 4 + 8 + 3);
    EXPECT_TRUE(eventually([&] { return glyphs_.rowUnderlined(x_.picture(window_), 1, scale); }));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] { return paste().output == "14"; })) << paste().output;
    pointerToClient(60, 4 + 8 + 7);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] { return paste().output == "0.333333333333333333"; }))
        << paste().output;
}

INSTANTIATE_TEST_SUITE_P(Two, NumoraScaled, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Three, NumoraScaled, ::testing::Values(3));

// Without --scale the window follows the Xft.dpi that the desktop set: 192 dpi gives 2.
TEST_F(NumoraScale, FollowsXftDpi)
{
    Display* d = x_.display();
    const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";
    XChangeProperty(d, x_.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(d, False);
    start({}, 2);
    copy("6*7");
    EXPECT_TRUE(showsRow(0, "42"));
    XDeleteProperty(d, x_.root(), XA_RESOURCE_MANAGER);
    XSync(d, False);
}

// ---------------------------------------------------------------- with a window manager

class NumoraUnderWindowManager : public Numora {
protected:
    void SetUp() override
    {
        ChildOptions options;
        options.errorFile = "/dev/null";
        windowManager_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, options);
        // Ready once it manages a window of ours. A window that asks to be mapped while
        // openbox is still starting can be forgotten, so the probe asks again.
        Display* d = x_.display();
        Window probe = XCreateSimpleWindow(d, x_.root(), 0, 0, 10, 10, 0, 0, 0);
        auto asked = Clock::now() - 1s;
        bool managed = eventually([&] {
            if (Clock::now() - asked > 200ms) {
                XMapWindow(d, probe);
                XSync(d, False);
                asked = Clock::now();
            }
            return x_.longsProperty(probe, "WM_STATE").size() >= 1;
        });
        XDestroyWindow(d, probe);
        XSync(d, False);
        ASSERT_TRUE(managed) << "openbox did not start";
        Numora::SetUp();
    }

    void TearDown() override
    {
        Numora::TearDown();
        windowManager_.reset();
    }

    std::unique_ptr<Child> windowManager_;
};

// The window manager places the window, frames it without decoration, keeps it above,
// and numora knows where it is: clicks and drags land where the window really is.
TEST_F(NumoraUnderWindowManager, IsPlacedUndecoratedAboveAndFollowsThePointer)
{
    EXPECT_EQ(x_.longsProperty(window_, "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
    std::vector<std::string> state = x_.atomsProperty(window_, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());

    copy("2*(3+4)");
    ASSERT_TRUE(showsRow(0, "14"));
    pointerToClient(60, 4 + 3);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] { return paste().output == "14"; }));

    int x0 = 0;
    int y0 = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x_.geometry(window_, x0, y0, width, height));
    auto [sx, sy] = onScreen(60, 1);
    pointerTo(sx, sy);
    xdotool({"mousedown", "1"});
    pointerTo(sx + 30, sy + 20);
    pointerTo(sx - 70, sy + 90);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(eventually([&] {
        x_.geometry(window_, x, y, width, height);
        return x == x0 - 70 && y == y0 + 90;
    })) << "window at (" << x << ", " << y << "), from (" << x0 << ", " << y0 << ")";
    xdotool({"mouseup", "1"});

    // At its new place the rows are still where the pointer finds them.
    copy("6*7");
    ASSERT_TRUE(showsRow(1, "42"));
    pointerToClient(60, 4 + 8 + 3);
    xdotool({"click", "1"});
    EXPECT_TRUE(eventually([] { return paste().output == "42"; }));
}

// ---------------------------------------------------------------- start and errors

TEST(NumoraStart, WithoutADisplaySaysSoAndExitsWithStatusOne)
{
    const std::pair<std::optional<std::string>, const char*> rows[] = {
        {std::nullopt, "numora: no X display (DISPLAY is not set)\n"},
        {":4095", "cannot open display"}};
    for (const auto& [display, said] : rows) {
        std::string errors = writeTempFile("");
        ChildOptions options;
        options.environment["DISPLAY"] = display;
        options.environment["WAYLAND_DISPLAY"] = std::nullopt;
        options.errorFile = errors;
        Child numora({program}, options);
        EXPECT_EQ(numora.waitExit(), 1);
        EXPECT_NE(readFile(errors).find(said), std::string::npos) << readFile(errors);
        std::filesystem::remove(errors);
    }
}

// Help, version and a word numora does not know are answered without a display.
TEST(NumoraStart, CommandLineIsAnsweredWithoutADisplay)
{
    struct Row {
        std::vector<std::string> words;
        int status;
        const char* output; // found in standard output
        const char* error;  // the one line of standard error, or nothing
    };
    const Row rows[] = {
        {{"--help"}, 0, "--scale N", ""},
        {{"--version"}, 0, "numora ", ""},
        {{"--bogus"}, 2, "", "numora: unknown option '--bogus' (numora --help lists the options)\n"},
        {{"--scale", "9"}, 2, "", "numora: --scale takes a number from 1 to 8, not '9' (numora --help lists the options)\n"},
    };
    for (const Row& row : rows) {
        std::string errors = writeTempFile("");
        ChildOptions options;
        options.environment["DISPLAY"] = std::nullopt;
        options.errorFile = errors;
        options.captureOutput = true;
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), row.words.begin(), row.words.end());
        Child numora(argv, options);
        const std::string output = numora.output();
        EXPECT_EQ(numora.waitExit(), row.status) << row.words[0];
        EXPECT_NE(output.find(row.output), std::string::npos) << output;
        if (*row.output == '\0') {
            EXPECT_EQ(output, "");
        }
        EXPECT_EQ(readFile(errors), row.error) << row.words[0];
        std::filesystem::remove(errors);
    }
}

class ErrorBox : public ::testing::TestWithParam<std::vector<std::string>> {};

// Without its font numora cannot start: the error box says why, wrapped into a box of
// reasonable width, on the display and on standard error. A click on the box's text does
// nothing; its OK button, Enter, Space, Escape and the window manager's close each end
// the program, with exit code 1.
TEST_P(ErrorBox, ShowsTheErrorUntilDismissed)
{
    if (std::filesystem::exists(numora::buildpaths::installedFont))
        GTEST_SKIP() << "an installed font would be found";
    pointerTo(1000, 740);
    std::filesystem::path folder = writeTempFile("");
    std::filesystem::remove(folder);
    // Deep enough that the text with its folders is far wider than a box should be.
    folder /= "a-folder-with-a-long-name/and-another-one-below-it";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(program, folder / "numora");
    std::string errors = (folder / "errors").string();
    ChildOptions options;
    options.errorFile = errors;
    options.directory = folder.string();
    Child numora({(folder / "numora").string()}, options);
    Inspector x;
    Window box = x.waitForTitle("Error");
    ASSERT_NE(box, 0u) << readFile(errors);
    const std::string told = readFile(errors);
    EXPECT_NE(told.find("font.bmp"), std::string::npos) << told;
    EXPECT_NE(told.find(folder.string()), std::string::npos) << told;
    std::vector<std::string> state = x.atomsProperty(box, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    int x0 = 0;
    int y0 = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x.geometry(box, x0, y0, width, height));
    EXPECT_LE(width, 504u) << "the text was not wrapped";

    // The box's one child is its OK button.
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(x.display(), box, &rootReturn, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    const Window button = children[0];
    XFree(children);
    int bx = 0;
    int by = 0;
    unsigned bw = 0;
    unsigned bh = 0;
    ASSERT_TRUE(x.geometry(button, bx, by, bw, bh));

    // A click on the text is no answer.
    pointerTo(x0 + static_cast<int>(width) / 2, y0 + 14);
    xdotool({"click", "1"});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(numora.running());

    std::vector<std::string> action = GetParam();
    if (action.front() == "key") {
        action.insert(action.begin() + 1, {"--window", std::to_string(box)});
        xdotool(action);
    } else if (action.front() == "button") {
        pointerTo(bx + static_cast<int>(bw) / 2, by + static_cast<int>(bh) / 2);
        xdotool({"click", "1"});
    } else {
        x.askToClose(box);
    }
    EXPECT_EQ(numora.waitExit(), 1);
    std::filesystem::remove_all(folder.parent_path().parent_path());
}

INSTANTIATE_TEST_SUITE_P(Dismissed, ErrorBox,
                         ::testing::Values(std::vector<std::string>{"button"},
                                           std::vector<std::string>{"key", "Escape"},
                                           std::vector<std::string>{"key", "Return"},
                                           std::vector<std::string>{"key", "space"},
                                           std::vector<std::string>{"close"}));

// Another window mapped over the box does not hide it: the box comes back on top.
TEST(ErrorBoxAbove, ComesBackAboveAWindowOverIt)
{
    if (std::filesystem::exists(numora::buildpaths::installedFont))
        GTEST_SKIP() << "an installed font would be found";
    std::filesystem::path folder = writeTempFile("");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(program, folder / "numora");
    ChildOptions options;
    options.errorFile = "/dev/null";
    options.directory = folder.string();
    Child numora({(folder / "numora").string()}, options);
    Inspector x;
    Window box = x.waitForTitle("Error");
    ASSERT_NE(box, 0u);
    int x0 = 0;
    int y0 = 0;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_TRUE(x.geometry(box, x0, y0, width, height));
    ASSERT_TRUE(eventually([&] { return x.onScreen(box).at(2, 2) == 0xF0F0F0u; }));
    Display* d = x.display();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xFF00FF;
    Window cover = XCreateWindow(d, x.root(), x0 - 10, y0 - 10, width + 20, height + 20, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                 &attributes);
    XMapRaised(d, cover);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] { return x.onScreen(box).at(2, 2) == 0xF0F0F0u; }))
        << "the box stays under the other window";
    XDestroyWindow(d, cover);
    XSync(d, False);
}

} // namespace
