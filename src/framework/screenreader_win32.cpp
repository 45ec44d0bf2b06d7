// Screen readers on Windows. The window's client area answers WM_GETOBJECT with an MSAA
// object of our own: its children are the rows, simple elements named by their text (top
// down, empty rows empty), and one more, an alert that holds the latest announcement.
// A row that changes raises EVENT_OBJECT_NAMECHANGE. An announcement goes out as a UI
// Automation notification (UiaRaiseNotificationEvent, Windows 10 1709 and later, looked
// up at run time so that older systems still start), which NVDA and Narrator speak
// whichever window has the focus; where that is missing, as EVENT_SYSTEM_ALERT on the
// alert child, which screen readers of the MSAA era follow.
//
// The system calls our object from its own code (inside the message loop's waits, and
// for objects handed to another process, through COM): no exception leaves a method, and
// an object that outlives its window answers that the window is gone.
#include "framework/screenreader.h"

#include <oleacc.h>

#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace numora {

namespace {
// IAccessible's interface id, written out: MinGW's oleacc import library hands
// IID_IAccessible out as a DLL import, whose address is no IID.
constexpr IID accessibleIid = {0x618736e0, 0x3c3d, 0x11cf,
                               {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};


// What the window told us (its rows and the latest announcement), shared with the
// objects handed out for it.
struct Described {
    HWND window = nullptr;
    Readout readout;
    bool alive = true;
};

std::map<HWND, std::shared_ptr<Described>>& windows()
{
    static std::map<HWND, std::shared_ptr<Described>> described;
    return described;
}

std::shared_ptr<Described>& describedFor(HWND window)
{
    std::shared_ptr<Described>& found = windows()[window];
    if (!found) {
        found = std::make_shared<Described>();
        found->window = window;
    }
    return found;
}

// The window's bytes as the one mapping (util/readout.h) has them.
BSTR bstrOf(const Text& bytes)
{
    const std::wstring wide = readerWide(bytes);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

RECT rectOf(const RowBounds& b) { return {b.x, b.y, b.x + b.width, b.y + b.height}; }

// Runs body; whatever it raises becomes an HRESULT, for the system.
template <class Body>
HRESULT guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

class ClientObject final : public IAccessible {
public:
    explicit ClientObject(std::shared_ptr<Described> described) : described_(std::move(described)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, accessibleIid)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: screen readers call IAccessible's methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!described_->alive)
            return RPC_E_DISCONNECTED;
        return CreateStdAccessibleObject(described_->window, OBJID_WINDOW, IID_IDispatch,
                                         reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = childCount();
        return described_->alive ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Every child is a simple element, reached through this object.
        return childOf(child) > 0 ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        return guarded([&]() -> HRESULT {
            const long id = childOf(child);
            if (id < 0)
                return E_INVALIDARG;
            const Readout& r = described_->readout;
            const Text text = id == CHILDID_SELF ? Text("numora")
                              : id == alertId() ? r.announcement()
                                                : r.rows()[static_cast<size_t>(id - 1)].text;
            *name = bstrOf(text);
            return *name ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        return childOf(child) < 0 ? E_INVALIDARG : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        if (!description)
            return E_POINTER;
        *description = nullptr;
        return childOf(child) < 0 ? E_INVALIDARG : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role)
            return E_POINTER;
        VariantInit(role);
        const long id = childOf(child);
        if (id < 0)
            return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = id == CHILDID_SELF ? ROLE_SYSTEM_CLIENT
                     : id == alertId()  ? ROLE_SYSTEM_ALERT
                                        : ROLE_SYSTEM_STATICTEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (!state)
            return E_POINTER;
        VariantInit(state);
        const long id = childOf(child);
        if (id < 0)
            return E_INVALIDARG;
        state->vt = VT_I4;
        state->lVal = id == CHILDID_SELF ? 0 : STATE_SYSTEM_READONLY;
        if (id == alertId() && described_->readout.announcement().empty())
            state->lVal |= STATE_SYSTEM_INVISIBLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override
    {
        if (help)
            *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override
    {
        if (shortcut)
            *shortcut = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!focus)
            return E_POINTER;
        VariantInit(focus);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (!selection)
            return E_POINTER;
        VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* action) override
    {
        if (action)
            *action = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        const long id = childOf(child);
        if (id < 0)
            return E_INVALIDARG;
        RECT r{};
        if (id == CHILDID_SELF || id == alertId())
            GetClientRect(described_->window, &r);
        else
            r = rectOf(described_->readout.rows()[static_cast<size_t>(id - 1)].bounds);
        POINT origin{r.left, r.top};
        ClientToScreen(described_->window, &origin);
        *left = origin.x;
        *top = origin.y;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        if (!end)
            return E_POINTER;
        VariantInit(end);
        const long from = childOf(start);
        if (from < 0)
            return E_INVALIDARG;
        long to = 0;
        switch (direction) {
        case NAVDIR_FIRSTCHILD: to = from == CHILDID_SELF ? 1 : 0; break;
        case NAVDIR_LASTCHILD: to = from == CHILDID_SELF ? childCount() : 0; break;
        case NAVDIR_NEXT: case NAVDIR_DOWN: to = from != CHILDID_SELF ? from + 1 : 0; break;
        case NAVDIR_PREVIOUS: case NAVDIR_UP: to = from != CHILDID_SELF ? from - 1 : 0; break;
        default: return E_NOTIMPL;
        }
        if (to < 1 || to > childCount())
            return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override
    {
        if (!child)
            return E_POINTER;
        VariantInit(child);
        if (!described_->alive)
            return RPC_E_DISCONNECTED;
        POINT point{x, y};
        ScreenToClient(described_->window, &point);
        RECT client{};
        GetClientRect(described_->window, &client);
        if (!PtInRect(&client, point))
            return S_FALSE;
        child->vt = VT_I4;
        child->lVal = CHILDID_SELF;
        const std::vector<ReadableRow>& lines = described_->readout.rows();
        for (size_t i = 0; i < lines.size(); ++i)
            if (const RECT r = rectOf(lines[i].bounds); PtInRect(&r, point))
                child->lVal = static_cast<long>(i + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    long childCount() const
    {
        return described_->alive ? alertId() : 0;
    }
    long alertId() const { return static_cast<long>(described_->readout.rows().size()) + 1; }
    // The child a VARIANT names: CHILDID_SELF (0), a row (1 ... rows), the alert (rows + 1);
    // -1 for anything else, and for everything once the window is gone.
    long childOf(const VARIANT& child) const
    {
        if (!described_->alive || child.vt != VT_I4 || child.lVal < 0 || child.lVal > childCount())
            return -1;
        return child.lVal;
    }

    std::shared_ptr<Described> described_;
    LONG references_ = 1;
};

// UI Automation's notification, where the system has it.
using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown*, int kind, int processing, BSTR text,
                                                BSTR activityId);
constexpr int notificationActionCompleted = 2;   // NotificationKind_ActionCompleted
constexpr int notificationImportantMostRecent = 1; // NotificationProcessing_ImportantMostRecent

struct Automation {
    HostProviderFromHwnd hostProvider = nullptr;
    RaiseNotificationEvent raiseNotification = nullptr;
};

const Automation& automation()
{
    static const Automation found = [] {
        Automation a;
        if (HMODULE core = LoadLibraryA("uiautomationcore.dll")) {
            a.hostProvider = reinterpret_cast<HostProviderFromHwnd>(
                reinterpret_cast<void (*)()>(GetProcAddress(core, "UiaHostProviderFromHwnd")));
            a.raiseNotification = reinterpret_cast<RaiseNotificationEvent>(
                reinterpret_cast<void (*)()>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
        }
        return a;
    }();
    return found;
}

// Whether UI Automation took the phrase.
bool notifyAutomation(HWND window, const Text& phrase)
{
    const Automation& a = automation();
    if (!a.hostProvider || !a.raiseNotification)
        return false;
    IUnknown* provider = nullptr;
    if (FAILED(a.hostProvider(window, &provider)) || !provider)
        return false;
    BSTR text = bstrOf(phrase);
    BSTR activity = SysAllocString(L"numora.result");
    const HRESULT raised = text && activity ? a.raiseNotification(provider, notificationActionCompleted,
                                                                  notificationImportantMostRecent,
                                                                  text, activity)
                                            : E_OUTOFMEMORY;
    SysFreeString(text);
    SysFreeString(activity);
    provider->Release();
    return SUCCEEDED(raised);
}

} // namespace

// Screen readers look at once: every change goes out as the events that say it.
void describeLines(HWND window, const std::vector<ReadableRow>& lines)
{
    if (!window)
        return;
    Readout& readout = describedFor(window)->readout;
    if (!readout.describe(lines))
        return;
    const ReadoutChanges changes = readout.takeChanges();
    if (changes.recounted) {
        NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
        return;
    }
    for (const ReadoutChanges::Row& row : changes.rows)
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, static_cast<LONG>(row.index + 1));
}

void announce(HWND window, const Text& phrase)
{
    if (!window)
        return;
    Readout& readout = describedFor(window)->readout;
    readout.announce(phrase);
    readout.takeChanges();
    const LONG alert = static_cast<LONG>(readout.rows().size()) + 1;
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, alert);
    if (!notifyAutomation(window, phrase))
        NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, alert);
}

bool answerScreenReader(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (msg != WM_GETOBJECT || static_cast<LONG>(lParam) != OBJID_CLIENT)
        return false;
    // LresultFromObject marshals the object for the asking process through COM, which
    // wants the window's thread in an apartment: a single-threaded one, whose calls come
    // through the message loop like everything else.
    static const bool apartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!apartment)
        return false;
    // A COM object owns itself: its last Release deletes it.
    auto* object = new (std::nothrow) ClientObject(describedFor(window));
    if (!object)
        return false;
    result = LresultFromObject(accessibleIid, wParam, object);
    object->Release();
    return true;
}

void forgetLines(HWND window)
{
    auto& described = windows();
    if (auto it = described.find(window); it != described.end()) {
        it->second->alive = false;
        described.erase(it);
    }
}

} // namespace numora
