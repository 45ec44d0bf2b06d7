// numora.exe end to end, on a real Win32 system (Wine here): this program plays the user
// and "another program". It starts numora.exe, copies an expression to the clipboard,
// reads the window's pixels and finds the result drawn with the glyphs of font.bmp,
// clicks the row and reads the row's text back from the clipboard, and ends numora with
// a right-button release; a click with a pixel of travel copies too, a drag copies
// nothing. It runs numora.exe at scale 2, asks it for --help, --version and an unknown
// option, and looks at the program file's icon, manifest and version. Then it starts a
// copy of numora.exe where no font.bmp can be found and expects the "Error" box, no main
// window and exit code 1.
// As "another program" it also copies what numora must not show or must survive: a PIN
// marked secret in each of the ways password managers mark it, and a text promised for
// later that is never given (GetClipboardData answers NULL). With the framework program
// numora-raising-window it raises an error inside a message handler, posted, sent and by a
// clipboard change, and expects the "Error" box and exit code 1 each time.
//
// usage: numora-gui-driver NUMORA.EXE FONT.BMP RAISING-WINDOW.EXE
//        numora-gui-driver --release NUMORA.EXE WORKING-FOLDER   (an unzipped release)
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
// At scale N every pixel of that is an N x N block, and the window draws N - 1 pixels of
// its frame inside the client area: scale-1 client pixel (x, y) covers the client pixels
// from ((x + 1) N - 1, (y + 1) N - 1) on.
constexpr int margin = 4, cellWidth = 6, cellHeight = 8, columns = 20;
constexpr DWORD fillColour = 0x7F9F00; // COLORREF 0x9F7F as 0xRRGGBB

// Whether the whole block of scale-1 client pixel (x, y) shows colour.
bool blockIs(const Picture& shot, int x, int y, DWORD colour, int scale)
{
    for (int by = 0; by < scale; ++by)
        for (int bx = 0; bx < scale; ++bx)
            if (shot.at((x + 1) * scale - 1 + bx, (y + 1) * scale - 1 + by) != colour)
                return false;
    return true;
}

bool cellShowsGlyph(const Picture& shot, const Picture& font, int column, int row, unsigned char byte,
                    int scale = 1)
{
    const int fontX = (byte % 16) * 8, fontY = (byte / 16) * 8;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            if (!blockIs(shot, margin + column * cellWidth + x, margin + row * cellHeight + y,
                         font.at(fontX + x, fontY + y), scale))
                return false;
    return true;
}

bool cellIsEmpty(const Picture& shot, int column, int row, int scale = 1)
{
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            if (!blockIs(shot, margin + column * cellWidth + x, margin + row * cellHeight + y,
                         fillColour, scale))
                return false;
    return true;
}

// Row `row` shows exactly `text`: its glyphs, then plain screen colour to the end.
bool rowShows(const Picture& shot, const Picture& font, int row, const std::string& text, int scale = 1)
{
    if (shot.width < (margin + columns * cellWidth + 1) * scale ||
        shot.height < (margin + (row + 1) * cellHeight + 1) * scale)
        return false;
    for (int c = 0; c < columns; ++c) {
        const bool ok = c < static_cast<int>(text.size())
                            ? cellShowsGlyph(shot, font, c, row, static_cast<unsigned char>(text[static_cast<std::size_t>(c)]), scale)
                            : cellIsEmpty(shot, c, row, scale);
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
// A global block holding the bytes, or none.
HGLOBAL blockOf(const void* bytes, std::size_t size)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), bytes, size);
        GlobalUnlock(memory);
    }
    return memory;
}

// Another program's copy: the text as CF_TEXT, or with text none a CF_TEXT promised for
// later that its owner (none) never gives; and if mark names one, that registered format
// holding the DWORD value, as a password manager marks a secret.
bool putCopy(const char* text, const char* mark = nullptr, DWORD value = 0)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    bool placed = false;
    if (text == nullptr) {
        SetClipboardData(CF_TEXT, nullptr);
        placed = true;
    } else if (HGLOBAL memory = blockOf(text, std::strlen(text) + 1)) {
        placed = SetClipboardData(CF_TEXT, memory) != nullptr;
        if (!placed)
            GlobalFree(memory);
    }
    if (placed && mark != nullptr) {
        HGLOBAL memory = blockOf(&value, sizeof value);
        placed = memory != nullptr && SetClipboardData(RegisterClipboardFormatA(mark), memory) != nullptr;
        if (!placed && memory != nullptr)
            GlobalFree(memory);
    }
    CloseClipboard();
    return placed;
}

bool putText(const char* text) { return putCopy(text); }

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

Process start(const std::string& program, const std::string& folder, const std::string& words = "")
{
    Process process;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Wine now and then refuses a start while the program started before it is still being
    // taken down; a start that fails is tried again, twice at most, a moment later.
    for (int attempt = 0; attempt < 3 && !process.started; ++attempt) {
        if (attempt > 0)
            Sleep(500);
        std::string commandLine = "\"" + program + "\"" + (words.empty() ? "" : " " + words);
        process.started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                         0, nullptr, folder.c_str(), &startup, &process.info) != 0;
        if (!process.started)
            std::printf("note CreateProcess of %s failed with error %lu\n", program.c_str(),
                        static_cast<unsigned long>(GetLastError()));
    }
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

// The calculator's window once the started process shows it; none (and the process
// finished) when it does not start or show it.
HWND startCalculator(Process& process, const std::string& numora, const std::string& words,
                     const std::string& starts, const std::string& appears,
                     const std::string& folder = "")
{
    process = start(numora, folder.empty() ? folderOf(numora) : folder, words);
    check(process.started, starts);
    if (!process.started)
        return nullptr;
    HWND window = nullptr;
    check(waitFor([&] { return (window = findWindow(process, "Tesk", "numora")) != nullptr; }, 60.0),
          appears);
    if (window == nullptr)
        finish(process);
    return window;
}

// A box of the class and caption that the process shows instead of the calculator's
// window; mainWindowSeen tells whether a "Tesk" window showed meanwhile.
HWND waitForBox(const Process& process, const char* className, const char* caption,
                bool& mainWindowSeen)
{
    HWND box = nullptr;
    mainWindowSeen = false;
    waitFor([&] {
        mainWindowSeen = mainWindowSeen || findWindow(process, "Tesk", nullptr) != nullptr;
        box = findWindow(process, className, caption);
        return box != nullptr;
    }, 60.0);
    return box;
}

// The text of a message box (its static text control).
std::string boxText(HWND box)
{
    char text[2048] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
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

// The real pointer put over a client point of the window, before a click is posted there:
// a mouse move that the system makes of its own (when the window appears under the pointer,
// or takes the capture) then reports that same point, not a far one that would make the
// posted press and release a drag.
void pointerOver(HWND window, int x, int y)
{
    POINT at{x, y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    settle(window);
}

// ---------------------------------------------------------------- the two runs
void calculatorRun(const std::string& numora, const Picture& font)
{
    POINT away{}; // where the real pointer is before numora starts: not over its window
    GetCursorPos(&away);
    // Something else on the clipboard first: numora evaluates only later changes.
    putText("no expression here");
    Process process;
    HWND window = startCalculator(process, numora, "", "numora.exe starts",
                                  "a window of class \"Tesk\" titled \"numora\" appears");
    if (window == nullptr)
        return;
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
    pointerOver(window, 30, 8);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(30, 8));
    PostMessageA(window, WM_LBUTTONUP, 0, clientPoint(30, 8));
    const bool copied = waitFor([] { return clipboardText() == "14"; }, 20.0);
    check(copied, "a left click on row 0 puts \"14\" on the clipboard (it holds \"" + clipboardText() + "\")");
    // numora's own write is not evaluated again: no new row appears.
    settle(window);
    const Picture afterCopy = captureClient(window);
    check(rowShows(afterCopy, font, 2, ""), "the copied row is not printed again: " + describeRow(afterCopy, font, 2));

    // A pointer that moves a pixel between press and release still clicks; one that moves
    // further drags the window, and that release copies nothing.
    check(putText("other text"), "\"other text\" put on the clipboard");
    settle(window);
    pointerOver(window, 30, 8);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(30, 8));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(31, 9));
    PostMessageA(window, WM_LBUTTONUP, 0, clientPoint(31, 9));
    const bool copiedAfterTravel = waitFor([] { return clipboardText() == "14"; }, 20.0);
    check(copiedAfterTravel,
          "a click with one pixel of travel copies \"14\" (the clipboard holds \"" + clipboardText() + "\")");
    check(putText("other text"), "\"other text\" put on the clipboard again");
    settle(window);
    // The real pointer away from the window while it moves: a window that moves under the
    // pointer is sent a mouse move of the system's own, which would carry the drag on.
    SetCursorPos(away.x, away.y);
    settle(window);
    RECT before{};
    GetWindowRect(window, &before);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(30, 8));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(60, 40));
    // The pointer went with the window: over the same client point as at the press.
    PostMessageA(window, WM_LBUTTONUP, 0, clientPoint(30, 8));
    settle(window);
    RECT after{};
    GetWindowRect(window, &after);
    check(after.left - before.left == 30 && after.top - before.top == 32,
          "a drag moves the window by the pointer's travel (by " + std::to_string(after.left - before.left) +
              ", " + std::to_string(after.top - before.top) + ")");
    check(clipboardText() == "other text",
          "the release after a drag copies nothing (the clipboard holds \"" + clipboardText() + "\")");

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
        bool mainWindowSeen = false;
        HWND box = waitForBox(process, nullptr, "Error", mainWindowSeen);
        check(box != nullptr, "a window captioned \"Error\" appears");
        check(!mainWindowSeen && findWindow(process, "Tesk", nullptr) == nullptr,
              "no \"Tesk\" window is created");
        if (box != nullptr) {
            const std::string text = boxText(box);
            check(text.find("font.bmp") != std::string::npos, "the box names font.bmp: \"" + text + "\"");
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

// numora.exe --scale 2: the window twice as large, block for block, and the pointer
// mapped back to the rows.
void scaledRun(const std::string& numora, const Picture& font)
{
    putText("no expression here");
    Process process;
    HWND window = startCalculator(process, numora, "--scale 2", "numora.exe --scale 2 starts",
                                  "the scaled window appears");
    if (window == nullptr)
        return;
    RECT client{};
    GetClientRect(window, &client);
    check(client.right == 258 && client.bottom == 178,
          "client area is 258 x 178 (" + std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");
    check(putText("2*(3+4)"), "\"2*(3+4)\" put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, "14", 2); }, 20.0),
          "14 is drawn in row 0 with every glyph pixel as a 2 x 2 block");
    check(putText("3/4"), "\"3/4\" put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 1, "0.75", 2); }, 20.0),
          "0.75 is drawn in row 1, block for block");
    // Scale-1 client y 13 (row 1) is client y 27 ... 28 at scale 2.
    pointerOver(window, 60, 27);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(60, 27));
    PostMessageA(window, WM_LBUTTONUP, 0, clientPoint(60, 27));
    const bool copied = waitFor([] { return clipboardText() == "0.75"; }, 20.0);
    check(copied,
          "a click on row 1 of the scaled window copies \"0.75\" (the clipboard holds \"" + clipboardText() + "\")");
    PostMessageA(window, WM_RBUTTONUP, 0, clientPoint(60, 27));
    DWORD exitCode = 0xFFFFFFFFu;
    check(ended(process, 20.0, exitCode) && exitCode == 0, "the scaled numora.exe ends with exit code 0");
    finish(process);
}

// The command line answered in an information box, without the calculator's window.
void commandLineRun(const std::string& numora)
{
    struct Row {
        const char* words;
        const char* shown; // found in the box's text
        DWORD exitCode;
    };
    const Row rows[] = {
        {"--help", "--scale N", 0},
        {"--version", "numora ", 0},
        {"--bogus", "unknown option '--bogus'", 2},
    };
    for (const Row& row : rows) {
        Process process = start(numora, folderOf(numora), row.words);
        check(process.started, std::string("numora.exe ") + row.words + " starts");
        if (!process.started)
            continue;
        bool mainWindowSeen = false;
        HWND box = waitForBox(process, "#32770", "numora", mainWindowSeen);
        check(box != nullptr && !mainWindowSeen,
              std::string(row.words) + ": a box captioned \"numora\" and no calculator window");
        if (box != nullptr) {
            const std::string text = boxText(box);
            check(text.find(row.shown) != std::string::npos,
                  std::string(row.words) + ": the box says \"" + row.shown + "\": \"" + text + "\"");
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            DWORD exitCode = 0xFFFFFFFFu;
            const bool hasEnded = ended(process, 20.0, exitCode);
            check(hasEnded && exitCode == row.exitCode,
                  std::string(row.words) + ": ends with exit code " + std::to_string(row.exitCode) +
                      " (got " + std::to_string(exitCode) + ")");
        }
        finish(process);
    }
}

// The program file carries its icon, a manifest that declares it DPI aware, and its version.
void resourcesRun(const std::string& numora)
{
    HMODULE file = LoadLibraryExA(numora.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    check(file != nullptr, "numora.exe opens as a resource file");
    if (file == nullptr)
        return;
    check(FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)) != nullptr, // RT_GROUP_ICON
          "numora.exe has icon 1");
    std::string manifest;
    if (HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) { // RT_MANIFEST
        if (const void* bytes = LockResource(LoadResource(file, found)))
            manifest.assign(static_cast<const char*>(bytes), SizeofResource(file, found));
    }
    check(manifest.find("<dpiAware") != std::string::npos && manifest.find(">true<") != std::string::npos,
          "its manifest declares it DPI aware");
    std::string version;
    if (HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16))) { // RT_VERSION
        if (const void* bytes = LockResource(LoadResource(file, found))) {
            // The strings are UTF-16: keep their ASCII bytes.
            const auto* chars = static_cast<const char*>(bytes);
            for (DWORD i = 0; i < SizeofResource(file, found); i += 2)
                if (chars[i] >= 0x20 && chars[i] < 0x7F && chars[i + 1] == 0)
                    version.push_back(chars[i]);
        }
    }
    check(version.find("ProductName") != std::string::npos && version.find("OriginalFilenamenumora.exe") != std::string::npos,
          "it has a version resource naming numora.exe");
    FreeLibrary(file);
}

// Copies that numora must not show, or must survive, between two it shows: a PIN marked
// secret in each of the three ways (not shown, and left on the clipboard as it is), a text
// whose owner never gives it (no text, and numora runs on), then the PIN allowed into the
// clipboard history and a plain expression, which show in rows 0 and 1.
void secretRun(const std::string& numora, const Picture& font)
{
    putText("no expression here");
    Process process;
    HWND window = startCalculator(process, numora, "", "numora.exe starts for the copies it must not show",
                                  "its window appears");
    if (window == nullptr)
        return;
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, ""); }, 20.0), "the screen starts empty");

    struct Mark {
        const char* name;
        DWORD value;
    };
    const Mark secrets[] = {
        {"ExcludeClipboardContentFromMonitorProcessing", 1}, // by its presence, whatever it holds
        {"CanIncludeInClipboardHistory", 0},
        {"Clipboard Viewer Ignore", 1},
    };
    for (const Mark& mark : secrets) {
        const std::string what = std::string("\"4711\" marked ") + mark.name + " = " + std::to_string(mark.value);
        check(putCopy("4711", mark.name, mark.value), what + " put on the clipboard");
        settle(window);
        const Picture shot = captureClient(window);
        check(rowShows(shot, font, 0, ""), what + ": nothing is shown: " + describeRow(shot, font, 0));
        check(clipboardText() == "4711" && IsClipboardFormatAvailable(RegisterClipboardFormatA(mark.name)),
              what + ": the copy and its mark stay on the clipboard");
    }

    check(putCopy(nullptr), "a CF_TEXT promised for later, which no owner gives, put on the clipboard");
    bool nullData = false;
    if (OpenClipboard(nullptr)) {
        nullData = IsClipboardFormatAvailable(CF_TEXT) && GetClipboardData(CF_TEXT) == nullptr;
        CloseClipboard();
    }
    check(nullData, "the clipboard offers CF_TEXT, and GetClipboardData answers NULL");
    settle(window);
    DWORD exitCode = 0;
    check(!ended(process, 0.5, exitCode) && findWindow(process, nullptr, "Error") == nullptr,
          "numora.exe runs on, without an \"Error\" box");

    check(putCopy("4711", "CanIncludeInClipboardHistory", 1), "\"4711\" allowed in the history put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, "4711"); }, 20.0),
          "4711 is shown in row 0: none of the copies before it was");
    check(putText("1+1"), "\"1+1\" put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 1, "2"); }, 20.0), "2 is shown in row 1");

    PostMessageA(window, WM_RBUTTONUP, 0, clientPoint(30, 8));
    exitCode = 0xFFFFFFFFu;
    check(ended(process, 20.0, exitCode) && exitCode == 0, "numora.exe then ends with exit code 0");
    finish(process);
}

// An error raised inside a message handler of a framework program, however the system
// delivers the message, reaches the one "Error" box, and the program ends with exit code 1.
void raisingRun(const std::string& raising)
{
    constexpr UINT raiseMessage = WM_USER + 7;
    struct Row {
        const char* how;
        void (*deliver)(HWND window);
        const char* text;
    };
    const Row rows[] = {
        {"a posted message", [](HWND window) { PostMessageA(window, raiseMessage, 1, 0); }, "raised by message 1"},
        {"a message sent by another program",
         [](HWND window) {
             DWORD_PTR result = 0;
             check(SendMessageTimeoutA(window, raiseMessage, 2, 0, SMTO_BLOCK, 20000, &result) != 0,
                   "the sent message returns to its sender");
         },
         "raised by message 2"},
        {"a clipboard change", [](HWND) { putText("1+1"); }, "raised by a clipboard change"},
    };
    for (const Row& row : rows) {
        putText("before the window");
        Process process = start(raising, folderOf(raising));
        check(process.started, std::string("numora-raising-window.exe starts for ") + row.how);
        if (!process.started)
            continue;
        HWND window = nullptr;
        waitFor([&] { return (window = findWindow(process, "Tesk", nullptr)) != nullptr; }, 60.0);
        check(window != nullptr, "its window appears");
        if (window != nullptr) {
            settle(window);
            row.deliver(window);
            bool mainWindowSeen = false;
            HWND box = waitForBox(process, nullptr, "Error", mainWindowSeen);
            const std::string text = box != nullptr ? boxText(box) : "";
            check(text == row.text, std::string(row.how) + " that raises: an \"Error\" box says \"" + row.text +
                                        "\" (it says \"" + text + "\")");
            if (box != nullptr)
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            DWORD exitCode = 0xFFFFFFFFu;
            const bool hasEnded = ended(process, 20.0, exitCode);
            check(hasEnded && exitCode == 1, std::string(row.how) + ": the program ends with exit code 1 (got " +
                                                 std::to_string(exitCode) + ")");
        }
        finish(process);
    }
}

} // namespace

// The release as a user meets it once unzipped: numora.exe started from a working folder
// other than its own, where no font.bmp is, finds the font beside itself and draws the
// value of a copy with that font's glyphs; a right-button release ends it with 0.
void releaseRun(const std::string& numora, const std::string& folder)
{
    Picture font;
    const std::string fontFile = folderOf(numora) + "\\font.bmp";
    check(GetFileAttributesA((folder + "\\font.bmp").c_str()) == INVALID_FILE_ATTRIBUTES &&
              _stricmp(folderOf(numora).c_str(), folder.c_str()) != 0,
          "the working folder " + folder + " is not the program's and holds no font.bmp");
    const bool fontRead = loadFont(fontFile.c_str(), font) && font.width >= 128 && font.height >= 128;
    check(fontRead, "font read from " + fontFile);
    if (!fontRead)
        return;
    putText("no expression here");
    Process process;
    HWND window = startCalculator(process, numora, "", "numora.exe starts in " + folder,
                                  "numora.exe shows its window: the font beside it was found", folder);
    if (window == nullptr)
        return;
    check(putText("2*21"), "\"2*21\" put on the clipboard");
    check(waitFor([&] { return rowShows(captureClient(window), font, 0, "42"); }, 20.0),
          "42 is drawn in row 0 with the glyphs of the font beside numora.exe");
    PostMessageA(window, WM_RBUTTONUP, 0, 0);
    DWORD exitCode = 0xFFFFFFFFu;
    const bool endedWell = ended(process, 20.0, exitCode) && exitCode == 0;
    check(endedWell, "a right-button release ends numora.exe with exit code 0 (got " +
                         std::to_string(exitCode) + ")");
    finish(process);
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--release") == 0) {
        releaseRun(argv[2], argv[3]);
        std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
        return failures;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: numora-gui-driver NUMORA.EXE FONT.BMP RAISING-WINDOW.EXE\n"
                             "       numora-gui-driver --release NUMORA.EXE WORKING-FOLDER\n");
        return 2;
    }
    Picture font;
    check(loadFont(argv[2], font) && font.width >= 128 && font.height >= 128,
          std::string("font read from ") + argv[2]);
    if (failures != 0)
        return failures;
    calculatorRun(argv[1], font);
    secretRun(argv[1], font);
    raisingRun(argv[3]);
    scaledRun(argv[1], font);
    commandLineRun(argv[1]);
    resourcesRun(argv[1]);
    missingFontRun(argv[1]);
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures;
}
