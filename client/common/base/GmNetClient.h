// The base of the client's network client: where a received command goes.
// A filter drops user-online answers meant for another GM; response objects
// may take any command; otherwise the handler registered under the command's
// key (cmd * 1000 + para) gets it.
//
// Threads: the dispatch thread calls Dispatch (and through it OnCommand, the
// responses and the handlers); any thread registers and removes handlers and
// responses. The handler map and the response set are touched only under the
// client's (recursive) lock, and no response or handler is called while it is
// held, so they may register handlers or wait for the user-interface thread.
// RemoveResponse and UnregisterHandler return only once no other thread is
// inside that response or that key's handler (meanwhile the waiting thread
// handles messages sent to its windows), so the object may be deleted next;
// a response or handler that removes itself does not wait for itself.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "zNullCmd.h"

// A received command: its bytes (header t_NullCmd first) and their count.
// Copies share the bytes.
class CmdPtr {
 public:
  CmdPtr() = default;
  // A command made of a copy of `length` bytes.
  static CmdPtr Copy(const void* bytes, std::size_t length);
  // A command over `length` bytes that the caller hands over (shared, not copied).
  static CmdPtr Share(std::shared_ptr<BYTE> bytes, std::size_t length);

  explicit operator bool() const { return static_cast<bool>(m_bytes); }
  Cmd::t_NullCmd* get() const { return reinterpret_cast<Cmd::t_NullCmd*>(m_bytes.get()); }
  Cmd::t_NullCmd* operator->() const { return get(); }
  BYTE* data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }
  // The command as T when at least sizeof(T) bytes came; null otherwise.
  template <class T>
  T* As() const {
    return m_bytes && m_size >= sizeof(T) ? reinterpret_cast<T*>(m_bytes.get()) : nullptr;
  }

 private:
  std::shared_ptr<BYTE> m_bytes;
  std::size_t m_size = 0;
};

// A handler gets a command of at least the length it was registered with.
using CmdHandler = std::function<bool(const CmdPtr& cmd)>;

// An object offered every received command before the handlers. Its owner
// keeps it alive while it is registered.
class CmdResponseInterface {
 public:
  // True when the command is consumed.
  virtual bool OnResponse(const CmdPtr& cmd) = 0;

 protected:
  ~CmdResponseInterface() = default;
};

class CGmNetClient {
 public:
  using StateListener = std::function<void(const std::string& text)>;

  explicit CGmNetClient(int gameId);
  CGmNetClient(const CGmNetClient&) = delete;
  CGmNetClient& operator=(const CGmNetClient&) = delete;

  // Slots the network client overrides (the base does nothing / fails).
  virtual bool Connect(const std::string& address, unsigned short port);
  virtual void Close();
  // The filter, then the responses in address order; true when one consumed it.
  virtual bool OnCommand(const CmdPtr& cmd);
  // One framed command.
  virtual bool SendCmd(const void* bytes, std::size_t length);
  virtual bool SendRaw(const void* bytes, std::size_t length);
  virtual void SetStateListener(StateListener listener);
  virtual ~CGmNetClient();
  // True for a user-online answer (128011) naming another GM than ours.
  virtual bool IsFiltered(const CmdPtr& cmd);

  // Sends one command structure with its own size. A derived client that
  // overrides SendCmd must say `using CGmNetClient::SendCmd;`.
  template <class T>
  bool SendCmd(const T& cmd) {
    static_assert(std::is_base_of<Cmd::t_NullCmd, T>::value, "a command structure");
    static_assert(std::is_trivially_copyable<T>::value, "sent as bytes");
    return SendCmd(static_cast<const void*>(&cmd), sizeof(T));
  }

  // Stores `handler` under `key`, replacing an earlier one; commands shorter
  // than `minLength` (the smallest length the command may have) are dropped
  // and logged instead of reaching it.
  bool RegisterHandler(int key, std::size_t minLength, CmdHandler handler);
  // Erases the key's handler; returns once no other thread runs it.
  bool UnregisterHandler(int key);
  void ClearHandlers();
  bool HasHandler(int key) const;

  // False for null; true when added / removed. RemoveResponse returns once
  // no other thread is inside the response.
  bool AddResponse(CmdResponseInterface* response);
  bool RemoveResponse(CmdResponseInterface* response);

  // The dispatch rule for one received command, on the dispatch thread.
  void Dispatch(const CmdPtr& cmd);

  // Where IsFiltered finds the logged-in GM's name (set by the game's
  // application object; empty until then).
  void SetGmNameSource(std::function<std::string()> source);

  int GetGameId() const { return m_gameId; }
  static int KeyOf(BYTE cmd, BYTE para) { return cmd * 1000 + para; }

 protected:
  std::recursive_mutex& Mutex() const { return m_lock; }

 private:
  struct Entry {
    std::size_t minLength;
    CmdHandler handler;
  };
  // A call in progress: a response (handler null) or the handler of a key.
  struct Call {
    DWORD thread;
    CmdResponseInterface* response;
    int key;
  };
  class CallScope;

  // Under m_lock: another thread is inside the response / the key's handler.
  bool InsideLocked(CmdResponseInterface* response, int key) const;
  // Waits until InsideLocked is false, handling sent messages meanwhile.
  void WaitUntilLeft(CmdResponseInterface* response, int key);

  mutable std::recursive_mutex m_lock;
  std::vector<Call> m_calls;  // guarded by m_lock
  int m_waiters = 0;          // guarded by m_lock: threads in WaitUntilLeft
  HANDLE m_callEnded;         // owned; set when a call ends while one waits
  const int m_gameId;
  std::map<int, Entry> m_handlers;
  std::set<CmdResponseInterface*> m_responses;  // not owned
  std::function<std::string()> m_gmName;
};
