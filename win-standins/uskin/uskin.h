// USkin.dll: the skin library the client imports by ordinal (see uskin.def).
// A skin file is a small text file of its own format:
//
//   USKIN 1
//   name=<skin name>
//   face=<RRGGBB>          window face colour
//   text=<RRGGBB>          text colour
//
// The first line is required; the other lines may come in any order, unknown
// keys are skipped. The library only checks and keeps the current skin: there
// is no theming engine behind it.
//
// Threads: the calls are serialised by a lock inside the library.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef USKIN_BUILD
#define USKIN_API __declspec(dllexport)
#else
#define USKIN_API __declspec(dllimport)
#endif

// Ordinal 1. Starts the library with a skin file; the two first arguments
// must be null. 0 on success, non-zero when the file is missing or not a
// skin (the library then stays stopped).
USKIN_API int WINAPI USkinInit(LPCSTR reserved1, LPCSTR reserved2, LPCSTR skinFile);
// Ordinal 2. Stops the library and forgets the skin; TRUE.
USKIN_API BOOL WINAPI USkinExit(void);
// Ordinal 3. Switches to another skin file; non-zero on success, 0 when the
// file is not a skin (the current skin stays).
USKIN_API BOOL WINAPI USkinLoadSkin(LPCSTR skinFile);
// Ordinal 4. The name of the current skin copied into `name` (at most
// `size` - 1 bytes, terminated); 0 when stopped. For tests and about boxes.
USKIN_API int WINAPI USkinGetCurrent(LPSTR name, int size);

#ifdef __cplusplus
}
#endif
