// The customer-service plug-in's interface towards its host: the host's
// sender (CNetSendInterface), the plug-in's one interface object
// (CGMFunctionInterface) and GetGMQuorvel, which returns it.
//
// Threads: SetNetSender, SetUserInfo, SetRightAndServerMap, ShowMainPanel
// and CloseMainPanel on the host's user-interface thread (the first of them
// also starts the library there); OnNetCommand on the host's dispatch
// thread. Buffers passed either way are valid only during the call.
#pragma once

#include "zNullCmd.h"

#if defined(QUORVEL_BUILD)
#define QUORVEL_API __declspec(dllexport)
#elif defined(QUORVEL_STATIC)
#define QUORVEL_API
#else
#define QUORVEL_API __declspec(dllimport)
#endif

// Implemented by the host: writes a complete frame (32-bit length, then the
// command) unchanged to the game's command connection. The plug-in never
// destroys a sender.
class QUORVEL_API CNetSendInterface {
 public:
  CNetSendInterface();
  CNetSendInterface(const CNetSendInterface&);
  CNetSendInterface& operator=(const CNetSendInterface&);
  virtual int Send(const char* data, int length) = 0;

 protected:
  ~CNetSendInterface() = default;
};

// Slot order: the destructor, then the operations as declared.
class QUORVEL_API CGMFunctionInterface {
 protected:
  CGMFunctionInterface();
  virtual ~CGMFunctionInterface();

 public:
  CGMFunctionInterface(const CGMFunctionInterface&);
  CGMFunctionInterface& operator=(const CGMFunctionInterface&);

  virtual void SetNetSender(CNetSendInterface* sender) = 0;
  // A received command of `length` bytes; one shorter than its layout is
  // dropped and logged. The result is ignored by the host.
  virtual int OnNetCommand(const Cmd::t_NullCmd* command, int length) = 0;
  // "%d %d %d %d %d\t%s\t%s": group id, work state, automatic accept,
  // maximum automatic orders, GM id, GM name, group name.
  virtual void SetUserInfo(const char* text) = 0;
  // "<root><right>name|name|...</right><ServerMap><Server id=\"%d\">%s</Server>...</ServerMap></root>"
  virtual void SetRightAndServerMap(const char* xml) = 0;
  virtual const char* GetText() = 0;
  virtual int ShowMainPanel() = 0;
  virtual void CloseMainPanel() = 0;
};

// The plug-in's one interface object; it belongs to the plug-in for the
// whole process and is never null.
extern "C" QUORVEL_API CGMFunctionInterface* GetGMQuorvel();
