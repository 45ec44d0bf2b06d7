// The Windows release as a user meets it, once unzipped: numora.exe started from a working
// folder other than its own, where no font.bmp is. It must find the font beside itself,
// show its window, and print the value of an expression copied by another program (this
// one) in the next row, drawn with that font's glyphs; a right-button release ends it.
//
// usage: numora-zip-driver NUMORA.EXE WORKING-FOLDER
// Prints one line per check; the exit status is the number of failed checks.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

bool check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
    return ok;
}

template <typename Condition>
bool waitFor(Condition condition, DWORD milliseconds)
{
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(50);
    }
    return true;
}

// Pixels as 0x00RRGGBB, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;

    DWORD at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Reads `height` rows of `bitmap` through a top-down 32-bit DIB.
Picture readBits(HDC dc, HBITMAP bitmap, int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(), &info, DIB_RGB_COLORS) != height)
        picture.pixels.clear();
    for (DWORD& p : picture.pixels)
        p &= 0x00FFFFFFu;
    return picture;
}

// The font as Windows itself reads the file.
Picture loadFont(const std::string& path)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
        return {};
    BITMAP header{};
    GetObjectA(bitmap, sizeof header, &header);
    HDC screen = GetDC(nullptr);
    Picture font = readBits(screen, bitmap, header.bmWidth, header.bmHeight);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return font;
}

// The window's client area as the screen shows it.
Picture captureClient(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    Picture picture = readBits(memory, copy, client.right, client.bottom);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// At scale 1 the screen image starts at client (4, 4); the cell of column c, row r is at
// (6c, 8r) in it and shows the left 6 x 8 pixels of the font's cell (b mod 16, b div 16).
// Row `row` shows exactly `text`: its glyphs, then the screen colour to the end.
bool rowShows(const Picture& shot, const Picture& font, int row, const std::string& text)
{
    constexpr int margin = 4, cellWidth = 6, cellHeight = 8, columns = 20;
    constexpr DWORD screenColour = 0x7F9F00;
    if (shot.pixels.empty() || font.pixels.empty() || shot.width < margin + columns * cellWidth ||
        shot.height < margin + (row + 1) * cellHeight)
        return false;
    for (int c = 0; c < columns; ++c) {
        const bool glyph = c < static_cast<int>(text.size());
        const auto byte = glyph ? static_cast<unsigned char>(text[static_cast<std::size_t>(c)]) : 0;
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                const DWORD expected = glyph ? font.at((byte % 16) * 8 + x, (byte / 16) * 8 + y) : screenColour;
                if (shot.at(margin + c * cellWidth + x, margin + row * cellHeight + y) != expected)
                    return false;
            }
    }
    return true;
}

bool putText(const char* text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const std::size_t size = std::strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    bool placed = false;
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), text, size);
        GlobalUnlock(memory);
        placed = SetClipboardData(CF_TEXT, memory) != nullptr;
        if (!placed)
            GlobalFree(memory);
    }
    CloseClipboard();
    return placed;
}

struct Search {
    DWORD processId;
    const char* caption;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    if (owner != search->processId || std::strcmp(text, search->caption) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A top-level window of the process with this caption.
HWND findWindow(DWORD processId, const char* caption)
{
    Search search{processId, caption, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: numora-zip-driver NUMORA.EXE WORKING-FOLDER\n");
        return 2;
    }
    const std::string numora = argv[1], folder = argv[2];
    const std::string fontFile = folderOf(numora) + "\\font.bmp";
    check(GetFileAttributesA((folder + "\\font.bmp").c_str()) == INVALID_FILE_ATTRIBUTES &&
              _stricmp(folderOf(numora).c_str(), folder.c_str()) != 0,
          "the working folder " + folder + " is not the program's and holds no font.bmp");
    const Picture font = loadFont(fontFile);
    if (!check(font.width >= 128 && font.height >= 128, "font read from " + fontFile))
        return failures;

    // numora evaluates only what is copied after it starts.
    putText("no expression here");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + numora + "\"";
    if (!check(CreateProcessA(numora.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &process) != 0,
               "numora.exe starts in " + folder))
        return failures;

    HWND window = nullptr, errorBox = nullptr;
    waitFor([&] {
        window = findWindow(process.dwProcessId, "numora");
        errorBox = findWindow(process.dwProcessId, "Error");
        return window != nullptr || errorBox != nullptr;
    }, 60000);
    if (errorBox != nullptr) {
        char text[2048] = {};
        GetDlgItemTextA(errorBox, 0xFFFF, text, sizeof text);
        check(false, std::string("numora.exe shows its window, not the error \"") + text + "\"");
    } else if (check(window != nullptr, "numora.exe shows its window: the font beside it was found")) {
        check(putText("2*21"), "\"2*21\" put on the clipboard");
        check(waitFor([&] { return rowShows(captureClient(window), font, 0, "42"); }, 20000),
              "42 is drawn in row 0 with the glyphs of the font beside numora.exe");
        PostMessageA(window, WM_RBUTTONUP, 0, 0);
    }
    DWORD exitCode = 0xFFFFFFFFu;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 99);
    check(window == nullptr || exitCode == 0,
          "a right-button release ends numora.exe with exit code 0 (got " + std::to_string(exitCode) + ")");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures;
}
