/* C, so that each fake fills only the slots of the interface that the
   program uses; the other slots answer E_NOTIMPL. */
#include "testelement.h"

#include <string.h>

/* The id takes one of these places. A new name beyond the eighth is refused with E_OUTOFMEMORY. */
#define MAX_ATTRIBUTES 8

typedef struct TestElement TestElement;

/* Lives inside its element and has no count of its own; `owner` leads from the style back to the
   element. `iface` must stay first, because OwnerOf casts the interface pointer to this type. */
typedef struct {
  IHTMLStyle iface;
  TestElement* owner;
} TestStyle;

/* `iface` must stay first: ElementOf turns an interface pointer into the element by a cast alone. */
struct TestElement {
  IHTMLElement iface;
  TestStyle style;
  LONG refs;
  BSTR names[MAX_ATTRIBUTES]; /* owned; the id is attribute "id" */
  /* Runs parallel to `names`: values[i] belongs to names[i]. */
  BSTR values[MAX_ATTRIBUTES];
  WCHAR display[32];
};

typedef struct {
  IDispatch iface;
  LONG refs;
} PlainObject;

/* Stands in for every method a fake does not implement. Every COM method
   returns HRESULT and the caller cleans the stack, so one function serves
   every slot whatever its parameters. */
static HRESULT STDMETHODCALLTYPE NotImplemented(void* self) {
  (void)self;
  return E_NOTIMPL;
}

typedef HRESULT(STDMETHODCALLTYPE* AnyMethod)(void*);

/* Treats the table as an array of function pointers and fills the null ones. Without this, a call
   to a method the fake leaves out would jump to address 0. */
static void FillEmptySlots(void* vtbl, size_t size) {
  AnyMethod* slots = (AnyMethod*)vtbl;
  for (size_t i = 0; i < size / sizeof(AnyMethod); ++i)
    if (slots[i] == NULL) slots[i] = NotImplemented;
}

static TestElement* ElementOf(IHTMLElement* e) { return (TestElement*)e; }

/* QueryInterface of a fake that answers IUnknown, IDispatch and `own`. */
static HRESULT AnswerInterface(IUnknown* self, REFIID iid, const IID* own, void** out) {
  if (out == NULL) return E_POINTER;
  /* `own` is null for the plain object, which then answers just the two base interfaces. */
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || (own && IsEqualIID(iid, own))) {
    *out = self;
    /* Goes through the object's own table, so a style adds to its element's count. */
    self->lpVtbl->AddRef(self);
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}

/* Names match without regard to case, so "ID" finds "id". Answers -1 when nothing matches or
   `name` is null. */
static int FindAttribute(TestElement* e, const WCHAR* name) {
  for (int i = 0; i < MAX_ATTRIBUTES; ++i)
    if (e->names[i] && name && _wcsicmp(e->names[i], name) == 0) return i;
  return -1;
}

static HRESULT SetAttributeText(TestElement* e, const WCHAR* name, const WCHAR* value) {
  int i = FindAttribute(e, name);
  if (i < 0) {
    /* Places fill from the front and are not emptied while the element lives, so the first null
       name marks the end of the list. */
    for (i = 0; i < MAX_ATTRIBUTES && e->names[i]; ++i) {
    }
    if (i == MAX_ATTRIBUTES) return E_OUTOFMEMORY;
    e->names[i] = SysAllocString(name);
  }
  /* A new place holds null here, which SysFreeString accepts. A null `value` is stored as empty
     text. */
  SysFreeString(e->values[i]);
  e->values[i] = SysAllocString(value ? value : L"");
  return S_OK;
}

/* ---- IHTMLElement ---- */

static HRESULT STDMETHODCALLTYPE El_QueryInterface(IHTMLElement* self, REFIID iid, void** out) {
  return AnswerInterface((IUnknown*)self, iid, &IID_IHTMLElement, out);
}

static ULONG STDMETHODCALLTYPE El_AddRef(IHTMLElement* self) { return (ULONG)++ElementOf(self)->refs; }

static ULONG STDMETHODCALLTYPE El_Release(IHTMLElement* self) {
  TestElement* e = ElementOf(self);
  /* The count is copied first, because `e` may be freed before the return. Freeing it ends the
     embedded style as well. */
  LONG n = --e->refs;
  if (n == 0) {
    for (int i = 0; i < MAX_ATTRIBUTES; ++i) {
      SysFreeString(e->names[i]);
      SysFreeString(e->values[i]);
    }
    HeapFree(GetProcessHeap(), 0, e);
  }
  return (ULONG)n;
}

static HRESULT STDMETHODCALLTYPE El_GetTypeInfoCount(IHTMLElement* self, UINT* n) {
  (void)self;
  /* Answers 0, meaning no type information, where an empty slot would report a failure. */
  if (n == NULL) return E_POINTER;
  *n = 0;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE El_setAttribute(IHTMLElement* self, BSTR name, VARIANT value, LONG flags) {
  (void)flags;
  VARIANT text;
  VariantInit(&text);
  /* Converts into a separate variant, leaving the caller's value as it was: the number 5 is stored
     as the text "5". A value with no text form changes nothing on the element. */
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
  HRESULT hr = SetAttributeText(ElementOf(self), name, text.bstrVal);
  VariantClear(&text);
  return hr;
}

static HRESULT STDMETHODCALLTYPE El_getAttribute(IHTMLElement* self, BSTR name, LONG flags, VARIANT* out) {
  (void)flags;
  if (out == NULL) return E_POINTER;
  VariantInit(out);
  int i = FindAttribute(ElementOf(self), name);
  if (i < 0) {
    /* A missing attribute is a success with a null value, which callers can tell from an attribute
       holding empty text. */
    out->vt = VT_NULL;
    return S_OK;
  }
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocString(ElementOf(self)->values[i]);
  return S_OK;
}

/* Shares the attribute store, so an id set here is also what getAttribute answers for "id". A null
   `v` stores empty text, and get_id then no longer answers null. */
static HRESULT STDMETHODCALLTYPE El_put_id(IHTMLElement* self, BSTR v) {
  return SetAttributeText(ElementOf(self), L"id", v);
}

/* No id attribute: a null text, as a page gives for an element without id. */
static HRESULT STDMETHODCALLTYPE El_get_id(IHTMLElement* self, BSTR* p) {
  if (p == NULL) return E_POINTER;
  int i = FindAttribute(ElementOf(self), L"id");
  *p = i < 0 ? NULL : SysAllocString(ElementOf(self)->values[i]);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE El_get_tagName(IHTMLElement* self, BSTR* p) {
  (void)self;
  if (p == NULL) return E_POINTER;
  *p = SysAllocString(L"DIV");
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE El_get_style(IHTMLElement* self, IHTMLStyle** p) {
  if (p == NULL) return E_POINTER;
  *p = &ElementOf(self)->style.iface;
  /* The reference is counted on the element: after TestElementCreate and one get_style the count
     is 2, and the element lives on while the style is held. */
  El_AddRef(self);
  return S_OK;
}

static IHTMLElementVtbl g_elementVtbl = {
    .QueryInterface = El_QueryInterface,
    .AddRef = El_AddRef,
    .Release = El_Release,
    .GetTypeInfoCount = El_GetTypeInfoCount,
    .setAttribute = El_setAttribute,
    .getAttribute = El_getAttribute,
    .put_id = El_put_id,
    .get_id = El_get_id,
    .get_tagName = El_get_tagName,
    .get_style = El_get_style,
};

/* ---- IHTMLStyle: the element's, sharing its count ---- */

static TestElement* OwnerOf(IHTMLStyle* s) { return ((TestStyle*)s)->owner; }

static HRESULT STDMETHODCALLTYPE St_QueryInterface(IHTMLStyle* self, REFIID iid, void** out) {
  return AnswerInterface((IUnknown*)self, iid, &IID_IHTMLStyle, out);
}

static ULONG STDMETHODCALLTYPE St_AddRef(IHTMLStyle* self) { return El_AddRef(&OwnerOf(self)->iface); }
static ULONG STDMETHODCALLTYPE St_Release(IHTMLStyle* self) { return El_Release(&OwnerOf(self)->iface); }

/* Emptying the buffer first turns the append into a copy. At most 31 characters are kept, which
   leaves room for the ending null in the 32; a null `v` clears the value. */
static HRESULT STDMETHODCALLTYPE St_put_display(IHTMLStyle* self, BSTR v) {
  WCHAR* display = OwnerOf(self)->display;
  display[0] = 0;
  if (v) wcsncat(display, v, 31);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE St_get_display(IHTMLStyle* self, BSTR* p) {
  if (p == NULL) return E_POINTER;
  *p = SysAllocString(OwnerOf(self)->display);
  return S_OK;
}

static IHTMLStyleVtbl g_styleVtbl = {
    .QueryInterface = St_QueryInterface,
    .AddRef = St_AddRef,
    .Release = St_Release,
    .put_display = St_put_display,
    .get_display = St_get_display,
};

/* ---- a plain object ---- */

static HRESULT STDMETHODCALLTYPE Po_QueryInterface(IDispatch* self, REFIID iid, void** out) {
  return AnswerInterface((IUnknown*)self, iid, NULL, out);
}

static ULONG STDMETHODCALLTYPE Po_AddRef(IDispatch* self) { return (ULONG)++((PlainObject*)self)->refs; }

/* The plain object has a count of its own and owns nothing else, so freeing its block is enough. */
static ULONG STDMETHODCALLTYPE Po_Release(IDispatch* self) {
  LONG n = --((PlainObject*)self)->refs;
  if (n == 0) HeapFree(GetProcessHeap(), 0, self);
  return (ULONG)n;
}

static IDispatchVtbl g_plainVtbl = {
    .QueryInterface = Po_QueryInterface,
    .AddRef = Po_AddRef,
    .Release = Po_Release,
};

/* Called by both create functions before they hand out an object, so the tables are complete
   before the first call through them. Later calls return at once. */
static void FillVtbls(void) {
  static int filled = 0;
  if (filled) return;
  FillEmptySlots(&g_elementVtbl, sizeof g_elementVtbl);
  FillEmptySlots(&g_styleVtbl, sizeof g_styleVtbl);
  FillEmptySlots(&g_plainVtbl, sizeof g_plainVtbl);
  filled = 1;
}

IHTMLElement* TestElementCreate(const wchar_t* id) {
  FillVtbls();
  /* The zeroed block matters: null names mark free attribute places, and `display` starts as empty
     text. */
  TestElement* e = (TestElement*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TestElement));
  if (e == NULL) return NULL;
  e->iface.lpVtbl = &g_elementVtbl;
  e->style.iface.lpVtbl = &g_styleVtbl;
  e->style.owner = e;
  /* This one reference belongs to the caller. */
  e->refs = 1;
  /* With a null `id` no attribute is stored, so get_id answers a null text. */
  if (id) SetAttributeText(e, L"id", id);
  return &e->iface;
}

/* Points into the element: valid while the element lives, and its text changes with the next
   put_display. The cast is unchecked, so pass just elements made by TestElementCreate. */
const wchar_t* TestElementDisplay(IHTMLElement* element) { return ElementOf(element)->display; }

/* References taken through the element's style are included in this count. */
ULONG TestElementRefs(IHTMLElement* element) { return (ULONG)ElementOf(element)->refs; }

/* An object that can be counted and queried but not called: GetIDsOfNames and Invoke answer
   E_NOTIMPL. The caller owns the first reference; null when memory runs out. */
IDispatch* TestPlainObjectCreate(void) {
  FillVtbls();
  PlainObject* o = (PlainObject*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PlainObject));
  if (o == NULL) return NULL;
  o->iface.lpVtbl = &g_plainVtbl;
  o->refs = 1;
  return &o->iface;
}
