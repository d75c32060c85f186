// The GM's editable game elements of one game: chat channels with their
// colours, usual words (quick chat texts), punishment words (reasons) and the
// four sensitive-word expressions of the chat and report monitors.
//
// Threads: every operation takes the data lock and getters return copies, so
// the command client's dispatch thread (replies), the chat client's dispatch
// thread (filters) and the user-interface thread (dialogs) may all call.
// Upload sends on the calling thread with the lock released.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct Channel {
  std::string name;
  int id = 0;
  DWORD backColor = 0;  // COLORREF, red in the low byte
  DWORD textColor = 0;
};

class GameContext;

class ElementData {
 public:
  static const DWORD kDefaultBackColor = 32896;     // RGB(128, 128, 0)
  static const DWORD kDefaultTextColor = 16777215;  // white

  // `game` (not owned; null: no game) outlives the store.
  ElementData(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  ElementData(const ElementData&) = delete;
  ElementData& operator=(const ElementData&) = delete;

  // Replaces the whole entry of the channel's id; id 0 is ignored.
  void SetChannel(const Channel& channel);
  // One colour of a channel; an unknown id gets an entry (empty name, id 0,
  // the other colour 0).
  void SetChannelBackColor(DWORD channelId, DWORD color);
  void SetChannelTextColor(DWORD channelId, DWORD color);
  std::map<DWORD, Channel> GetChannels() const;
  // 0 for an unknown channel.
  DWORD GetChannelBackColor(DWORD channelId) const;
  DWORD GetChannelTextColor(DWORD channelId) const;
  // "" for an unknown channel.
  std::string GetChannelName(DWORD channelId) const;

  std::vector<std::string> GetUsualWords() const;
  std::vector<std::string> GetPunishWords() const;
  void AddUsualWord(const std::string& text);
  void AddPunishWord(const std::string& text);
  // Replace the whole list.
  void SetUsualWords(const std::vector<std::string>& texts);
  void SetPunishWords(const std::vector<std::string>& texts);
  // Replace at the index, or append when it is negative or not below the count.
  void SetUsualWord(int index, const std::string& text);
  void SetPunishWord(int index, const std::string& text);
  // An index out of range changes nothing.
  void RemoveUsualWord(int index);
  void RemovePunishWord(int index);

  // kind "report": the report monitor's texts; any other: the chat monitor's.
  std::string GetFilterWords(const std::string& kind) const;
  std::string GetAutoFilterWords(const std::string& kind) const;
  void SetFilterWords(const std::string& text, const std::string& kind);
  void SetAutoFilterWords(const std::string& text, const std::string& kind);

  // Sends one kind of the GM's settings on the command client: 0 channel
  // colours (129/129 per channel), 1 punishment words (129/137), 2 the four
  // expressions (129/131, types 0, 1, 3, 2), 4 usual words (129/139); other
  // kinds send nothing. False when a send failed or there is no client.
  bool Upload(int kind);

 private:
  static bool IsReport(const std::string& kind) { return kind == "report"; }

  const int m_gameId;
  GameContext* const m_game;  // not owned
  mutable std::mutex m_lock;  // guards everything below
  std::map<DWORD, Channel> m_channels;
  std::vector<std::string> m_usualwords;
  std::vector<std::string> m_punishwords;
  std::string m_chatFilterWords;
  std::string m_chatAutoWords;
  std::string m_reportFilterWords;
  std::string m_reportAutoWords;
};

// Every text followed by "\r\n", concatenated (the template upload form).
std::string JoinLines(const std::vector<std::string>& texts);
