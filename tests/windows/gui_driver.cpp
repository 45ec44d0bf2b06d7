// numora.exe end to end, on a real Win32 system (Wine here): this program plays the user
// and "another program". It starts numora.exe, copies an expression to the clipboard,
// reads the window's pixels and finds the result drawn with the glyphs of font.bmp,
// clicks the row and reads the row's text back from the clipboard, and ends numora with
// a right-button release. Then it starts a copy of numora.exe where no font.bmp can be
// found and expects the "Error" box and no main window.
//
// usage: numora-gui-driver NUMORA.EXE FONT.BMP
// Prints one line per check; the exit status is the number of failed checks.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Waits up to `seconds` for a condition, checking every 50 ms. Wine's first window
// start-up can take seconds on a loaded machine.
template <typename Condition>
bool waitFor(Condition condition, double seconds)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(50);
    }
}

// ---------------------------------------------------------------- pixels
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels; // 0x00RRGGBB, top row first

    DWORD at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

BITMAPINFO topDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The font image as Windows itself reads the file.
bool loadFont(const char* path, Picture& font)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
        return false;
    BITMAP header{};
    GetObjectA(bitmap, sizeof header, &header);
    font.width = header.bmWidth;
    font.height = header.bmHeight;
    font.pixels.assign(static_cast<std::size_t>(font.width) * static_cast<std::size_t>(font.height), 0);
    BITMAPINFO info = topDown32(font.width, font.height);
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(font.height), font.pixels.data(),
                                &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return lines == font.height;
}

// The window's client area as it is on the screen.
Picture captureClient(HWND window)
{
    Picture picture;
    RECT client{};
    GetClientRect(window, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);

    BITMAPINFO info = topDown32(picture.width, picture.height);
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* source = static_cast<const DWORD*>(bits);
    picture.pixels.assign(source, source + picture.width * picture.height);
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (DWORD& p : picture.pixels)
        p &= 0x00FFFFFFu;
    return picture;
}

// The screen image lies at client (4, 4); character column c of row r at (6c, 8r) in it.
// A glyph is the left 6 x 8 pixels of font cell (b mod 16, b div 16), copied as it is.
constexpr int margin = 4, cellWidth = 6, cellHeight = 8, columns = 20;
constexpr DWORD fillColour = 0x7F9F00; // COLORREF 0x9F7F as 0xRRGGBB

bool cellShowsGlyph(const Picture& shot, const Picture& font, int column, int row, unsigned char byte)
{
    const int fontX = (byte % 16) * 8, fontY = (byte / 16) * 8;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            if (shot.at(margin + column * cellWidth + x, margin + row * cellHeight + y) !=
                font.at(fontX + x, fontY + y))
                return false;
    return true;
}

bool cellIsEmpty(const Picture& shot, int column, int row)
{
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            if (shot.at(margin + column * cellWidth + x, margin + row * cellHeight + y) != fillColour)
                return false;
    return true;
}

// Row `row` shows exactly `text`: its glyphs, then plain screen colour to the end.
bool rowShows(const Picture& shot, const Picture& font, int row, const std::string& text)
{
    if (shot.width < margin + columns * cellWidth || shot.height < margin + (row + 1) * cellHeight)
        return false;
    for (int c = 0; c < columns; ++c) {
        const bool ok = c < static_cast<int>(text.size())
                            ? cellShowsGlyph(shot, font, c, row, static_cast<unsigned char>(text[static_cast<std::size_t>(c)]))
                            : cellIsEmpty(shot, c, row);
        if (!ok)
            return false;
    }
    return true;
}

// What a row shows, for failure messages: the printable glyph of each cell, "." for an
// empty cell, "?" for anything else.
std::string describeRow(const Picture& shot, const Picture& font, int row)
{
    std::string text;
    for (int c = 0; c < columns; ++c) {
        char shown = '?';
        if (cellIsEmpty(shot, c, row))
            shown = '.';
        for (int b = 0x21; b < 0x7F && shown == '?'; ++b)
            if (cellShowsGlyph(shot, font, c, row, static_cast<unsigned char>(b)))
                shown = static_cast<char>(b);
        text += shown;
    }
    return "row " + std::to_string(row) + " shows [" + text + "]";
}

// ---------------------------------------------------------------- clipboard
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

std::string clipboardText()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// ---------------------------------------------------------------- processes and windows
struct Process {
    PROCESS_INFORMATION info{};
    bool started = false;
};

Process start(const std::string& program, const std::string& folder)
{
    Process process;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + program + "\"";
    process.started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, folder.c_str(), &startup, &process.info) != 0;
    return process;
}

// The process's top-level windows whose class and caption are given (nullptr: any).
struct WindowSearch {
    DWORD processId;
    const char* className;
    const char* caption;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId)
        return TRUE;
    char text[256] = {};
    if (search->className != nullptr) {
        GetClassNameA(window, text, sizeof text);
        if (std::strcmp(text, search->className) != 0)
            return TRUE;
    }
    if (search->caption != nullptr) {
        GetWindowTextA(window, text, sizeof text);
        if (std::strcmp(text, search->caption) != 0)
            return TRUE;
    }
    search->found = window;
    return FALSE;
}

HWND findWindow(const Process& process, const char* className, const char* caption)
{
    WindowSearch search{process.info.dwProcessId, className, caption, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ended(const Process& process, double seconds, DWORD& exitCode)
{
    if (WaitForSingleObject(process.info.hProcess, static_cast<DWORD>(seconds * 1000.0)) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(process.info.hProcess, &exitCode);
    return true;
}

void finish(Process& process)
{
    if (!process.started)
        return;
    if (WaitForSingleObject(process.info.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(process.info.hProcess, 99);
    CloseHandle(process.info.hThread);
    CloseHandle(process.info.hProcess);
    process.started = false;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Returns once the window's thread has handled every message sent to it before (a
// message sent now is handled after those, clipboard notifications among them) and has
// painted what they changed.
void settle(HWND window)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &result);
    UpdateWindow(window); // sends WM_PAINT now if anything is invalid
    Sleep(100);           // Wine hands the window's pixels to the X server shortly after
}

LPARAM clientPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

// ---------------------------------------------------------------- the two runs
void calculatorRun(const std::string& numora, const Picture& font)
{
    // Something else on the clipboard first: numora evaluates only later changes.
    putText("no expression here");
    Process process = start(numora, folderOf(numora));
    check(process.started, "numora.exe starts");
    if (!process.started)
        return;

    HWND window = nullptr;
    check(waitFor([&] { return (window = findWindow(process, "Tesk", "numora")) != nullptr; }, 60.0),
          "a window of class \"Tesk\" titled \"numora\" appears");
    if (window == nullptr) {
        finish(process);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    check(client.right == 128 && client.bottom == 88,
          "client area is 128 x 88 (" + std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");

    // Wait for the first paint: the whole screen image in the screen colour.
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, ""); }, 20.0),
          "the screen starts empty");

    check(putText("2*(3+4)"), "\"2*(3+4)\" put on the clipboard as CF_TEXT");
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, "14"); }, 20.0),
          "14 is drawn with the font's glyphs in the next row (row 0)");
    settle(window);
    const Picture afterResult = captureClient(window);
    check(rowShows(afterResult, font, 1, ""), "row 1 stays empty: " + describeRow(afterResult, font, 1));

    // Each change is handled before the next: a notification handled late would read
    // the later text.
    check(putText("1+"), "\"1+\" (does not compile) put on the clipboard");
    settle(window);
    check(putText("2**0.5"), "\"2**0.5\" put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 1, "1.414213562373095049"); }, 20.0),
          "1.414213562373095049 is drawn in row 1, nothing for the text that does not compile");

    // A left-button click on row 0 (client y 4 ... 11) copies that row.
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(30, 8));
    PostMessageA(window, WM_LBUTTONUP, 0, clientPoint(30, 8));
    const bool copied = waitFor([] { return clipboardText() == "14"; }, 20.0);
    check(copied, "a left click on row 0 puts \"14\" on the clipboard (it holds \"" + clipboardText() + "\")");
    // numora's own write is not evaluated again: no new row appears.
    settle(window);
    const Picture afterCopy = captureClient(window);
    check(rowShows(afterCopy, font, 2, ""), "the copied row is not printed again: " + describeRow(afterCopy, font, 2));

    PostMessageA(window, WM_RBUTTONUP, 0, clientPoint(30, 8));
    DWORD exitCode = 0xFFFFFFFFu;
    const bool hasEnded = ended(process, 20.0, exitCode);
    check(hasEnded, "a right-button release ends numora.exe");
    if (hasEnded)
        check(exitCode == 0, "with exit code 0 (got " + std::to_string(exitCode) + ")");
    finish(process);
}

void missingFontRun(const std::string& numora)
{
    // A folder of its own with nothing but the program: no font.bmp beside it, in the
    // current folder or in ..\share\numora.
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "numora-no-font-" + std::to_string(GetCurrentProcessId());
    const std::string program = folder + "\\numora.exe";
    CreateDirectoryA(folder.c_str(), nullptr);
    check(CopyFileA(numora.c_str(), program.c_str(), FALSE) != 0, "numora.exe copied alone to " + folder);

    Process process = start(program, folder);
    check(process.started, "numora.exe without a font starts");
    if (process.started) {
        HWND box = nullptr;
        bool mainWindowSeen = false;
        waitFor([&] {
            mainWindowSeen = mainWindowSeen || findWindow(process, "Tesk", nullptr) != nullptr;
            box = findWindow(process, nullptr, "Error");
            return box != nullptr;
        }, 60.0);
        check(box != nullptr, "a window captioned \"Error\" appears");
        check(!mainWindowSeen && findWindow(process, "Tesk", nullptr) == nullptr,
              "no \"Tesk\" window is created");
        if (box != nullptr) {
            char text[1024] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text); // a message box's text control
            check(std::strstr(text, "font.bmp") != nullptr, std::string("the box names font.bmp: \"") + text + "\"");
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            DWORD exitCode = 0xFFFFFFFFu;
            const bool hasEnded = ended(process, 20.0, exitCode);
            check(hasEnded, "numora.exe ends when the box is closed");
            if (hasEnded)
                check(exitCode == 1, "with exit code 1 (got " + std::to_string(exitCode) + ")");
        }
        finish(process);
    }
    DeleteFileA(program.c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: numora-gui-driver NUMORA.EXE FONT.BMP\n");
        return 2;
    }
    Picture font;
    check(loadFont(argv[2], font) && font.width >= 128 && font.height >= 128,
          std::string("font read from ") + argv[2]);
    if (failures != 0)
        return failures;
    calculatorRun(argv[1], font);
    missingFontRun(argv[1]);
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures;
}
