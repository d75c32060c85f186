// The ActiveX host window: a COM object that is the hosted control's client
// site, in-place site and frame, and its page's UI handler.
#include "atlwtl/axhost.h"

#include <docobj.h>
#include <mshtmhst.h>
#include <oleidl.h>

#include <mutex>
#include <string>

namespace {

// Window property that ties a host window to its AxHost; HostOf reads it back.
const TCHAR kHostProp[] = TEXT("Kestro.AxHost");

// Lives by COM reference counting. The window owns the first reference and gives it up in
// WM_NCDESTROY, but a control or page may hold others, so the object can outlive its window. The
// count is a plain integer, so references must be taken and dropped on one thread.
class AxHost final : public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDocHostUIHandler {
 public:
  explicit AxHost(HWND wnd) : m_hWnd(wnd) {}
  AxHost(const AxHost&) = delete;
  AxHost& operator=(const AxHost&) = delete;

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Each base has its own vtable, so the cast decides which pointer the caller gets. IUnknown
    // has to come from the same base every time, because COM compares that pointer to establish
    // identity. IOleWindow is inherited by both site and frame and is answered by the site.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == __uuidof(IDocHostUIHandler))
      *out = static_cast<IDocHostUIHandler*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

  // ---- IOleClientSite ----
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** mk) override {
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
  }
  // The control gets no container, so it cannot enumerate sibling objects through its site.
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** c) override {
    if (c) *c = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // ---- IOleWindow (both the site and the frame) ----
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* wnd) override {
    if (wnd == nullptr) return E_POINTER;
    *wnd = m_hWnd;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }

  // ---- IOleInPlaceSite ----
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  // Gives the control the whole client area as both position and clip, with this object as the
  // frame and no separate document window. Each output pointer may be null and is then skipped.
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      // The frame pointer handed out carries a reference that the caller must release.
      AddRef();
    }
    if (doc) *doc = nullptr;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    if (pos) *pos = rc;
    if (clip) *clip = rc;
    if (info) {
      info->cb = sizeof(OLEINPLACEFRAMEINFO);
      info->fMDIApp = FALSE;
      info->hwndFrame = ::GetAncestor(m_hWnd, GA_ROOT);
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  // Grants whatever rectangle the control asks for and uses it as the clip too. Before m_inPlace
  // is set, the request is accepted without effect.
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rc) override {
    if (m_inPlace && rc) m_inPlace->SetObjectRects(rc, rc);
    return S_OK;
  }

  // ---- IOleInPlaceUIWindow / IOleInPlaceFrame ----
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
  // S_FALSE reports the keystroke as not handled here.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // ---- IDocHostUIHandler ----
  // S_OK: the host has "shown" the menu, so the page shows none.
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return m_allowContextMenu ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    if (info == nullptr) return E_POINTER;
    info->cbSize = sizeof(DOCHOSTUIINFO);
    info->dwFlags = m_docHostFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                   IOleInPlaceUIWindow*) override {
    // S_FALSE says the host shows no interface of its own, which leaves the page free to show its
    // own.
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = m_external;
    // With no object set, the caller gets null and S_FALSE; otherwise it gets its own reference to
    // release.
    if (m_external == nullptr) return S_FALSE;
    m_external->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // ---- the host's own operations ----
  HRESULT CreateControl(LPCOLESTR name) {
    if (name == nullptr || *name == 0) return E_INVALIDARG;
    CLSID clsid{};
    // A leading brace selects the CLSID parser, so "{...}" is read as a class id, while a name
    // such as "Shell.Explorer" is looked up as a ProgID.
    HRESULT hr = name[0] == L'{' ? ::CLSIDFromString(name, &clsid) : ::CLSIDFromProgID(name, &clsid);
    if (FAILED(hr)) return hr;
    IUnknown* control = nullptr;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
    if (FAILED(hr)) return hr;
    hr = AttachControl(control);
    // AttachControl took the references it needs, so the creation reference goes. If attaching
    // failed before it took any, this lets the control be destroyed.
    control->Release();
    return hr;
  }

  HRESULT AttachControl(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    // The old control goes first, so when the new one lacks IOleObject the host ends up empty
    // rather than keeping the old one.
    ReleaseControl();
    IOleObject* ole = nullptr;
    HRESULT hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (FAILED(hr)) return hr;
    m_control = control;
    m_control->AddRef();
    m_ole = ole;
    // The site must be set before activation, since the control asks it for the window and the
    // frame while DoVerb runs.
    m_ole->SetClientSite(this);
    IPersistStreamInit* init = nullptr;
    // Nothing is loaded from storage, so a control that supports it is told to start from its
    // default state. Controls without this interface are activated as they are.
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init)))) {
      init->InitNew();
      init->Release();
    }
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    // Activation calls back into this object, for example GetWindow and GetWindowContext. A
    // failure is returned to the caller, but the control stays attached until ReleaseControl.
    hr = m_ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, m_hWnd, &rc);
    control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_inPlace));
    if (m_inPlace) m_inPlace->SetObjectRects(&rc, &rc);
    return hr;
  }

  // Null goes to out first, so an empty host returns E_FAIL with a null result. On success the
  // caller owns the returned reference.
  HRESULT QueryControl(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return m_control ? m_control->QueryInterface(iid, out) : E_FAIL;
  }

  void SetExternal(IDispatch* external) {
    // Adding the new reference before releasing the old one keeps the object alive when the same
    // pointer is set again. Null just clears it.
    if (external) external->AddRef();
    if (m_external) m_external->Release();
    m_external = external;
  }

  void SetAllowContextMenu(bool allow) { m_allowContextMenu = allow; }
  void SetDocHostFlags(DWORD flags) { m_docHostFlags = flags; }

  // Offers a message to the control's in-place active object: 1 when taken.
  LRESULT ForwardMessage(MSG* msg) {
    // An empty host, or a control without an in-place active object, takes nothing, so the sender
    // can go on handling the message itself.
    if (msg == nullptr || m_control == nullptr) return 0;
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))))
      return 0;
    HRESULT hr = active->TranslateAccelerator(msg);
    active->Release();
    return hr == S_OK ? 1 : 0;
  }

  void Resize() {
    // WM_SIZE can arrive before a control has been attached, and then there is nothing to lay out.
    if (m_inPlace == nullptr) return;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    m_inPlace->SetObjectRects(&rc, &rc);
  }

  // Undoes AttachControl in reverse: deactivate in place, close without saving, cut the link to
  // the site, then drop the last reference. Each pointer is nulled after its release, so the
  // second call during window destruction finds nothing to do.
  void ReleaseControl() {
    if (m_inPlace) {
      m_inPlace->InPlaceDeactivate();
      m_inPlace->Release();
      m_inPlace = nullptr;
    }
    if (m_ole) {
      m_ole->Close(OLECLOSE_NOSAVE);
      m_ole->SetClientSite(nullptr);
      m_ole->Release();
      m_ole = nullptr;
    }
    if (m_control) {
      m_control->Release();
      m_control = nullptr;
    }
  }

  // The window is going: drop the control and the page's object.
  void Detach() {
    ReleaseControl();
    SetExternal(nullptr);
    m_hWnd = nullptr;
  }

 private:
  // Private, so the object cannot be deleted or put on the stack from outside; Release is the way
  // it ends.
  ~AxHost() = default;

  HWND m_hWnd;  // the host window; null once it is gone
  // Starts at 1 for the reference that AxWinProc holds on behalf of the window.
  ULONG m_refs = 1;
  IUnknown* m_control = nullptr;        // owned reference
  IOleObject* m_ole = nullptr;          // owned reference
  IOleInPlaceObject* m_inPlace = nullptr;  // owned reference
  IDispatch* m_external = nullptr;      // owned reference
  bool m_allowContextMenu = true;
  DWORD m_docHostFlags = 0;
};

// Null for a null handle and for a window without the property, which the Ax functions below
// report as E_HANDLE.
AxHost* HostOf(HWND wnd) {
  return wnd ? static_cast<AxHost*>(::GetProp(wnd, kHostProp)) : nullptr;
}

// Ties the host object to the window's life: made in WM_NCCREATE, filled in WM_CREATE, emptied in
// WM_DESTROY and released in WM_NCDESTROY.
LRESULT CALLBACK AxWinProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* host = new AxHost(hWnd);
      // Without the property no later message could find the host, so it is freed and FALSE makes
      // window creation fail.
      if (!::SetProp(hWnd, kHostProp, host)) {
        host->Release();
        return FALSE;
      }
      break;
    }
    case WM_CREATE: {
      auto* cs = reinterpret_cast<LPCREATESTRUCT>(lParam);
      // The window text names the control to create. With empty text the host starts empty and can
      // be filled later through AxCreateControl or AxAttachControl.
      if (cs->lpszName != nullptr && cs->lpszName[0] != 0) {
#ifdef UNICODE
        std::wstring wide(cs->lpszName);
#else
        // Passing -1 counts the terminator too, so "abc" gives n = 4. If the conversion fails, n
        // is 0 and the string holds one null, which CreateControl rejects as an empty name.
        int n = ::MultiByteToWideChar(CP_ACP, 0, cs->lpszName, -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, cs->lpszName, -1, &wide[0], n);
#endif
        if (AxHost* host = HostOf(hWnd)) host->CreateControl(wide.c_str());  // a failure leaves an empty host
      }
      return 0;
    }
    case WM_FORWARDMSG: {
      AxHost* host = HostOf(hWnd);
      // The result goes straight back to the sender: 1 when the control took the message,
      // otherwise 0.
      return host ? host->ForwardMessage(reinterpret_cast<MSG*>(lParam)) : 0;
    }
    case WM_SIZE:
      if (AxHost* host = HostOf(hWnd)) host->Resize();
      break;
    case WM_DESTROY:
      // The host window and its children still exist at this point, so the control can deactivate
      // and close its own windows properly.
      if (AxHost* host = HostOf(hWnd)) host->ReleaseControl();
      break;
    case WM_NCDESTROY:
      if (AxHost* host = HostOf(hWnd)) {
        ::RemoveProp(hWnd, kHostProp);
        // The property is already gone, so calls made during teardown no longer find the host.
        // Release comes last because it may delete the object.
        host->Detach();
        host->Release();
      }
      break;
    default:
      break;
  }
  return ::DefWindowProc(hWnd, msg, wParam, lParam);
}

std::once_flag g_registerOnce;
ATOM g_class = 0;

}  // namespace

BOOL AtlAxWinInit() {
  // The class is registered once even if several threads call this together. The outcome is kept,
  // so after a failed registration later calls return FALSE without trying again.
  std::call_once(g_registerOnce, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    // CS_GLOBALCLASS lets other modules in the process create windows of this class.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = AxWinProc;
    wc.hInstance = ::GetModuleHandle(nullptr);
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // A class brush can be given as a system colour index plus one, so no brush has to be created
    // or freed.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = TEXT("AtlAxWin");
    g_class = ::RegisterClassEx(&wc);
  });
  return g_class != 0;
}

namespace atlwtl {

HRESULT AxCreateControl(HWND host, LPCOLESTR name) {
  AxHost* h = HostOf(host);
  return h ? h->CreateControl(name) : E_HANDLE;
}

HRESULT AxAttachControl(HWND host, IUnknown* control) {
  AxHost* h = HostOf(host);
  return h ? h->AttachControl(control) : E_HANDLE;
}

HRESULT AxQueryControl(HWND host, REFIID iid, void** out) {
  AxHost* h = HostOf(host);
  if (h == nullptr) {
    // Clears the result on a bad handle as well, so the caller never reads a stale pointer.
    if (out) *out = nullptr;
    return E_HANDLE;
  }
  return h->QueryControl(iid, out);
}

HRESULT AxSetExternalDispatch(HWND host, IDispatch* external) {
  AxHost* h = HostOf(host);
  if (h == nullptr) return E_HANDLE;
  // The host takes its own reference, so the caller keeps and releases its own. It is dropped when
  // replaced or when the window goes.
  h->SetExternal(external);
  return S_OK;
}

// Returns an interface of the host itself, unlike AxQueryControl, which asks the hosted control.
// The reference belongs to the caller and can keep the host object alive after its window is gone.
HRESULT AxQueryHost(HWND host, REFIID iid, void** out) {
  AxHost* h = HostOf(host);
  if (h == nullptr) {
    if (out) *out = nullptr;
    return E_HANDLE;
  }
  return h->QueryInterface(iid, out);
}

HRESULT AxSetAllowContextMenu(HWND host, bool allow) {
  AxHost* h = HostOf(host);
  if (h == nullptr) return E_HANDLE;
  // Read on each menu request, so a change applies from the next one.
  h->SetAllowContextMenu(allow);
  return S_OK;
}

HRESULT AxSetDocHostFlags(HWND host, DWORD flags) {
  AxHost* h = HostOf(host);
  if (h == nullptr) return E_HANDLE;
  // Stored for GetHostInfo to report, so a page that has already asked does not hear of the change
  // from here.
  h->SetDocHostFlags(flags);
  return S_OK;
}

}  // namespace atlwtl
