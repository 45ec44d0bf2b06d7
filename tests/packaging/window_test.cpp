// numora as a user starts it from a menu or a terminal: from a working folder of its own
// that holds a font.bmp that is no font at all. It finds its own font where it was put
// beside or below the program (the build folder, or /usr/share/numora once installed),
// and a copy in another program shows its value in the window, drawn with that font's
// glyphs.
//
// usage: packaging_window_test [GTEST-OPTIONS] PROGRAM FONT XTOOL   (on a display)
// The release build's tests run it on the built program; scripts/test-package.sh runs it
// on the installed one.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "xsupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace numora::xtest;

std::string program;
std::string fontFile;
std::string xtool;

std::string readFile(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(PackagedWindow, StartedBesideAnotherFontBmpFindsItsOwnAndEvaluatesACopy)
{
    std::filesystem::path folder = writeTempFile("");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    const std::filesystem::path errors = folder / "errors";
    // Some other program's font.bmp in the folder numora starts from: not numora's.
    std::ofstream(folder / "font.bmp", std::ios::binary) << std::string(300, 'x');
    ASSERT_NE(std::filesystem::canonical(program).parent_path(), std::filesystem::canonical(folder));

    Inspector x;
    // The pointer far from where the window appears: a row under it would be underlined.
    XWarpPointer(x.display(), None, x.root(), 0, 0, 0, 0, 1000, 740);
    XSync(x.display(), False);
    {
        ChildOptions options;
        options.directory = folder.string();
        options.errorFile = errors.string();
        Child numora({program}, options);
        const Window window = x.waitForClass("numora", 20s);
        ASSERT_NE(window, 0u) << "no window; standard error: " << readFile(errors);

        const std::string copied = writeTempFile("2*21");
        ChildOptions ownerOptions;
        ownerOptions.captureOutput = true;
        Child owner({xtool, "own", "text", copied}, ownerOptions);
        ASSERT_EQ(owner.readLine(), "owned");
        const Glyphs glyphs(fontFile);
        std::string why;
        EXPECT_TRUE(eventually([&] { return glyphs.rowShows(x.picture(window), 0, "42", &why); }))
            << "row 0 does not show 42: " << why;
        std::filesystem::remove(copied);

        x.askToClose(window);
        EXPECT_EQ(numora.waitExit(), 0);
    }
    EXPECT_EQ(readFile(errors), "");
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: packaging_window_test [GTEST-OPTIONS] PROGRAM FONT XTOOL\n");
        return 2;
    }
    program = argv[1];
    fontFile = argv[2];
    xtool = argv[3];
    return RUN_ALL_TESTS();
}
