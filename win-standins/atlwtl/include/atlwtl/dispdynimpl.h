// IDispDynImpl<T, plibid>: a table-driven IDispatch. T lists the methods a
// script may call in a static table (GetDispDynTable, ended by an entry
// without handler) and provides QueryInterface, AddRef and Release itself.
//
//   const DispDynEntry<CMine>* CMine::GetDispDynTable() {
//     static const DispDynEntry<CMine> table[] = {
//       {L"Ping", -1, VT_EMPTY, 1, nullptr, VT_BSTR, &CMine::OnPing},
//       {nullptr, 0, VT_EMPTY, 0, nullptr, VT_EMPTY, nullptr}};
//     return table;
//   }
//
// A handler gets the arguments converted to the declared types, in
// declaration order, and may fill the result variant. Calls arrive on the
// thread of the object's apartment (the user-interface thread).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

template <class T>
struct DispDynEntry {
  const wchar_t* name;
  DISPID dispid;         // -1: the entry's position in the table, counted from 1
  VARTYPE result;        // type of the result the handler gives
  UINT paramCount;
  const VARTYPE* params;  // one type per parameter; null: every parameter is `param`
  VARTYPE param;
  HRESULT (T::*handler)(VARIANT* args, VARIANT* result);  // null ends the table
};

// An IDispatch that offers no type information (scripts bind by name).
class IDispatchNoTypeInfo : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
};

template <class T, const GUID* plibid>
class IDispDynImpl : public IDispatchNoTypeInfo {
 public:

  // Every name is looked up (case-insensitively); unknown ones get
  // DISPID_UNKNOWN and the call answers DISP_E_UNKNOWNNAME.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      DISPID pos = 1;
      for (const DispDynEntry<T>* e = T::GetDispDynTable(); e->handler != nullptr; ++e, ++pos) {
        if (names[i] != nullptr && e->name != nullptr && ::_wcsicmp(names[i], e->name) == 0) {
          ids[i] = IdOf(*e, pos);
          break;
        }
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argErr) override {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const UINT cArgs = params ? params->cArgs : 0;
    if (params && params->cNamedArgs > 0 && !put) return DISP_E_NONAMEDARGS;
    const DispDynEntry<T>* entry = Find(id);
    if (entry == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (put && entry[1].handler != nullptr && entry[1].dispid == DISPID_PROPERTYPUT) ++entry;
    if (cArgs != entry->paramCount) return DISP_E_BADPARAMCOUNT;

    std::vector<VARIANT> args(cArgs);
    for (VARIANT& v : args) ::VariantInit(&v);
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cArgs && SUCCEEDED(hr); ++i) {
      const UINT from = cArgs - 1 - i;  // arguments arrive last first
      VARTYPE want = entry->params ? entry->params[i] : entry->param;
      hr = ::VariantCopyInd(&args[i], &params->rgvarg[from]);
      if (SUCCEEDED(hr) && want != VT_VARIANT && args[i].vt != want)
        hr = ::VariantChangeType(&args[i], &args[i], 0, want);
      if (FAILED(hr)) {
        if (argErr) *argErr = from;
        hr = DISP_E_TYPEMISMATCH;
      }
    }
    if (SUCCEEDED(hr)) {
      VARIANT out;
      ::VariantInit(&out);
      hr = (static_cast<T*>(this)->*(entry->handler))(args.data(), &out);
      if (result != nullptr)
        *result = out;  // the caller owns it now
      else
        ::VariantClear(&out);
    }
    for (VARIANT& v : args) ::VariantClear(&v);
    return hr;
  }

 private:
  static DISPID IdOf(const DispDynEntry<T>& e, DISPID pos) { return e.dispid == -1 ? pos : e.dispid; }
  static const DispDynEntry<T>* Find(DISPID id) {
    DISPID pos = 1;
    for (const DispDynEntry<T>* e = T::GetDispDynTable(); e->handler != nullptr; ++e, ++pos)
      if (IdOf(*e, pos) == id) return e;
    return nullptr;
  }
};
