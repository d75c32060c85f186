// A notice for one zone (and, for ordinary notices, one country): the editors
// fill one, set zone and country and publish it; the plan lists fill one from
// a query answer and remove it. Notice and FullScreenNotice send 128/5,
// ImportantNotice and ShutDownNotice 128/21, on the game's command
// connection; every publish and removal is written to the operation log.
//
// A long important notice of a game that is not a UTF-8 game goes out in
// pieces of about 250 bytes; every piece is a notice of its own on the relay
// server, under an id of its own taken from the pool (consecutive ids while
// the pool holds them). A removal withdraws the one id the notice holds.
//
// Notices are values used on the user-interface thread; the destructor is
// not virtual (never deleted through a base pointer).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class Notice {
 public:
  enum Kind { e_importBroadCast = 0, e_shutdownBroadCast = 1, e_normalBroadCast = 10, e_fullScreenBroadCast = 11 };

  explicit Notice(int gameId) : Notice(gameId, e_normalBroadCast) {}
  Notice(const Notice&) = default;
  Notice& operator=(const Notice&) = default;
  ~Notice() = default;

  // Takes the next id of the pool; false (nothing sent, id -1) when the pool
  // is empty, else the result of SendBroadcast(false).
  bool Publish();
  // Builds and sends the notice; with `remove` the content stays empty,
  // which withdraws the stored notice of that id. True when every command
  // was sent.
  virtual bool SendBroadcast(bool remove);
  virtual bool Remove() { return SendBroadcast(true); }
  // Tops up the game's id pool.
  virtual void RequestIds();

  int m_gameId;
  DWORD m_sendCount = 0;  // optime of a stored notice; never sent
  int m_kind;
  DWORD m_repeat = 0;     // plays of an ordinary notice
  DWORD m_interval = 0;   // minutes; shutdown: minutes from shutdown to end
  DWORD m_start = 0;      // Unix time
  DWORD m_stop = 0;       // end time; important: minutes valid; shutdown: shutdown time
  DWORD m_zoneId = 0;
  DWORD m_country = 0;
  std::string m_content;  // local code page
  std::string m_gmName;
  int m_id = 0;

 protected:
  Notice(int gameId, int kind) : m_gameId(gameId), m_kind(kind) {}

  // The shared steps: GM name, zone of the element store. False when the
  // game is unknown.
  bool Prepare(DWORD& zone);
  // The ordinary notice's command (128/5).
  bool SendNormal(bool remove);
  bool SendCommand(const void* cmd, std::size_t size);
  void Log(int action);
};

class FullScreenNotice : public Notice {
 public:
  explicit FullScreenNotice(int gameId) : Notice(gameId, e_fullScreenBroadCast) {}
  bool SendBroadcast(bool remove) override;
  bool Remove() override { return SendBroadcast(true); }
};

class ImportantNotice : public Notice {
 public:
  explicit ImportantNotice(int gameId) : Notice(gameId, e_importBroadCast) {}
  bool SendBroadcast(bool remove) override;
  bool Remove() override { return SendBroadcast(true); }

  static const std::size_t kPieceBytes = 250;
  static const std::size_t kMaxBytes = 799;
  // Where the pieces of `text` end (offsets after each piece), cut after at
  // most kMaxBytes bytes, never inside a double-byte character.
  static std::vector<std::size_t> SplitPieces(const std::string& text);
};

class ShutDownNotice : public Notice {
 public:
  explicit ShutDownNotice(int gameId) : Notice(gameId, e_shutdownBroadCast) {}
  bool SendBroadcast(bool remove) override;
  bool Remove() override { return SendBroadcast(true); }
};
