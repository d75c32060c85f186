/*
 * The page calls go through the IWebBrowser2 pointer and turn HRESULTs and null results into a
 * plain bool. GetElement and GetScript start from GetDocument, so they fail while the browser has
 * no document. The three getters set *out to null before anything else, and on success the caller
 * owns one reference.
 */
#include "webpage.h"

bool CBrowserPage::Navigate(const std::wstring& url) {
  if (m_web == nullptr) return false;
  CComBSTR address(url.c_str());
  if (address.m_str == nullptr) return false;
  VARIANT none;
  ::VariantInit(&none);
  return SUCCEEDED(m_web->Navigate(address, &none, &none, &none, &none));
}

bool CBrowserPage::GetDocument(IHTMLDocument2** out) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (m_web == nullptr) return false;
  CComPtr<IDispatch> doc;
  if (FAILED(m_web->get_Document(&doc)) || doc == nullptr) return false;
  // A document that is not HTML fails here, as it has no IHTMLDocument2.
  return SUCCEEDED(doc.QueryInterface(out)) && *out != nullptr;
}

bool CBrowserPage::GetElement(const std::wstring& id, IHTMLElement** out) {
  if (out == nullptr) return false;
  *out = nullptr;
  CComPtr<IHTMLDocument2> doc;
  if (!GetDocument(&doc)) return false;
  CComPtr<IHTMLElementCollection> all;
  if (FAILED(doc->get_all(&all)) || all == nullptr) return false;
  VARIANT name, index;
  name.vt = VT_BSTR;
  // The VARIANT owns this string until VariantClear, which runs whether or not item succeeded.
  name.bstrVal = ::SysAllocString(id.c_str());
  if (name.bstrVal == nullptr) return false;
  index.vt = VT_I4;
  index.lVal = 0;  // the first of several with that name
  CComPtr<IDispatch> found;
  HRESULT hr = all->item(name, index, &found);
  ::VariantClear(&name);
  if (FAILED(hr) || found == nullptr) return false;
  return SUCCEEDED(found.QueryInterface(out)) && *out != nullptr;
}

bool CBrowserPage::GetScript(IDispatch** out) {
  if (out == nullptr) return false;
  *out = nullptr;
  CComPtr<IHTMLDocument2> doc;
  if (!GetDocument(&doc)) return false;
  return SUCCEEDED(doc->get_Script(out)) && *out != nullptr;
}
