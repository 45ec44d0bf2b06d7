// numora.exe as a screen reader finds it, on a real Win32 system (Wine here): this program
// starts numora.exe, reads its client area through MSAA (AccessibleObjectFromWindow),
// listens for its events (SetWinEventHook, out of context), copies an expression as
// another program would, and expects the row's name change and the new row's text, and
// the announcement: a UI Automation notification where the system has
// UiaRaiseNotificationEvent (which this program cannot hear; the alert child then only
// names it), else EVENT_SYSTEM_ALERT on the alert child. A right-button release ends
// numora, with exit code 0.
//
// usage: numora-a11y-driver NUMORA.EXE
// Prints one line per check; the exit status is the number of failed checks.
#include <windows.h>
#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

int failures = 0;
// IAccessible's interface id, written out: MinGW's oleacc import library hands
// IID_IAccessible out as a DLL import, whose address is no IID.
constexpr IID accessibleIid = {0x618736e0, 0x3c3d, 0x11cf,
                               {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};


void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Pumps this thread's messages (win events arrive through them) until ready or timeout.
bool waitFor(const std::function<bool()>& ready, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

struct Heard {
    DWORD event;
    LONG child;
};
std::vector<Heard> heard;
HWND numoraWindow = nullptr;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                      DWORD)
{
    if (window == numoraWindow && object == OBJID_CLIENT)
        heard.push_back({event, child});
}

bool heardEvent(DWORD event, LONG child)
{
    for (const Heard& h : heard)
        if (h.event == event && h.child == child)
            return true;
    return false;
}

std::string nameOf(IAccessible* object, LONG child)
{
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    std::string out = "(none)";
    if (SUCCEEDED(object->get_accName(id, &name)) && name) {
        out.clear();
        for (UINT i = 0; i < SysStringLen(name); ++i)
            out += static_cast<char>(name[i]);
        SysFreeString(name);
    }
    return out;
}

LONG roleOf(IAccessible* object, LONG child)
{
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    VARIANT role;
    VariantInit(&role);
    if (FAILED(object->get_accRole(id, &role)) || role.vt != VT_I4)
        return -1;
    return role.lVal;
}

void copyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), text, size);
    GlobalUnlock(block);
    for (int i = 0; i < 100 && !OpenClipboard(nullptr); ++i)
        Sleep(20);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: numora-a11y-driver NUMORA.EXE\n", stderr);
        return 2;
    }
    CoInitialize(nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    const bool started = CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process) != 0;
    check(started, "numora.exe starts");
    if (!started)
        return failures;
    check(waitFor([] { return (numoraWindow = FindWindowA("Tesk", "numora")) != nullptr; }, 60),
          "numora shows its window");
    if (!numoraWindow)
        return failures;
    // Its first picture, and with it the rows, before anything is read.
    waitFor([] { return false; }, 1);

    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_NAMECHANGE, nullptr,
                                         onEvent, process.dwProcessId, 0,
                                         WINEVENT_OUTOFCONTEXT);
    check(hook != nullptr, "SetWinEventHook for numora's events");

    IAccessible* client = nullptr;
    const HRESULT got = AccessibleObjectFromWindow(numoraWindow, static_cast<DWORD>(OBJID_CLIENT),
                                                   accessibleIid, reinterpret_cast<void**>(&client));
    char hresult[16];
    std::snprintf(hresult, sizeof hresult, "%08lx", static_cast<unsigned long>(got));
    check(SUCCEEDED(got) && client,
          std::string("AccessibleObjectFromWindow gives the client area's object (") + hresult + ")");
    if (!client) {
        TerminateProcess(process.hProcess, 1);
        return failures;
    }
    long children = 0;
    client->get_accChildCount(&children);
    check(children == 11, "the client area has ten rows and the alert: " + std::to_string(children));
    bool rowsEmpty = true;
    for (LONG row = 1; row <= 10; ++row)
        rowsEmpty = rowsEmpty && nameOf(client, row).empty() &&
                    roleOf(client, row) == ROLE_SYSTEM_STATICTEXT;
    check(rowsEmpty, "the ten rows are empty static texts at start");
    check(roleOf(client, 11) == ROLE_SYSTEM_ALERT, "child 11 is the alert");

    copyText("6*7");
    check(waitFor([] { return heardEvent(EVENT_OBJECT_NAMECHANGE, 1); }, 10),
          "EVENT_OBJECT_NAMECHANGE for the first row");
    check(nameOf(client, 1) == "42", "the first row reads " + nameOf(client, 1));
    check(nameOf(client, 2).empty(), "the second row is still empty");
    check(nameOf(client, 11) == "42", "the alert names the announcement: " + nameOf(client, 11));
    HMODULE automation = LoadLibraryA("uiautomationcore.dll");
    const bool notifications = automation && GetProcAddress(automation, "UiaRaiseNotificationEvent") &&
                               GetProcAddress(automation, "UiaHostProviderFromHwnd");
    if (notifications) {
        std::printf("note UiaRaiseNotificationEvent is there: the result went out as a UI "
                    "Automation notification\n");
    } else {
        check(waitFor([] { return heardEvent(EVENT_SYSTEM_ALERT, 11); }, 5),
              "no UI Automation notifications here: EVENT_SYSTEM_ALERT on the alert child");
    }

    client->Release();
    UnhookWinEvent(hook);
    PostMessageA(numoraWindow, WM_RBUTTONUP, 0, 0);
    DWORD exitCode = 1;
    const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &exitCode);
    check(ended && exitCode == 0, "a right-button release ends numora with exit code 0");
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    CoUninitialize();
    return failures;
}
