// Page objects for tests of the program's side of hosted pages, where no
// HTML engine exists: a page element (IHTMLElement with an id, attributes
// and a style whose `display` can be read back) and a plain scriptable
// object that is no element. Pass them to CWebCtrlWrapper::Invoke as a page
// would, or put elements into a recording page (recordingpage.h).
// Reference counted; one thread (the test's user-interface thread).
#pragma once

#include <windows.h>
#include <mshtml.h>

#ifdef __cplusplus
extern "C" {
#endif

// A new element (one reference) with the id `id`; null: no id attribute.
IHTMLElement* TestElementCreate(const wchar_t* id);
// The element's style display ("" until the page or program sets it).
const wchar_t* TestElementDisplay(IHTMLElement* element);
// The element's reference count.
ULONG TestElementRefs(IHTMLElement* element);
// A new scriptable object (one reference) that answers no IHTMLElement.
IDispatch* TestPlainObjectCreate(void);

#ifdef __cplusplus
}
#endif
