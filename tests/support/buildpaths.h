#pragma once
// The paths of the tree and the build that the test programs read, defined for each
// program by numora_build_paths (cmake/buildpaths.cmake); a program defines those it uses.
namespace numora::buildpaths {
extern const char* const program;       // the numora program of the build
extern const char* const xtool;         // numora-xtool, the tests' other X11 clients
extern const char* const font;          // the committed font, assets/font.bmp
extern const char* const installedFont; // where an installed numora keeps its font
extern const char* const assetsDir;     // the assets folder of the tree
extern const char* const languagePage;  // the language's manual page, man/numora.7
extern const char* const atkModule;     // numora-atk.so, the screen readers' module
} // namespace numora::buildpaths
