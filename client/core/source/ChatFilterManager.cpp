/*
 * Decides whether a chat line is a hit in two steps: the cheap channel lookup first, the regular
 * expression only for a watched channel. Both Filter methods fetch the current words from the
 * game's element store before taking m_lock, then call MatchLocked, so changed words take effect
 * at the next line. Until AddChannels has supplied a channel, no line can match.
 */
#include "ChatFilterManager.h"

#include "ConfigManager.h"
#include "GameContext.h"
#include "Utility.h"

bool RegexCache::Search(const std::string& pattern, const std::string& text) {
  if (pattern.empty()) return false;
  if (!m_compiled || pattern != m_pattern) {
    // Recorded before compiling, so a pattern that does not compile is remembered and not tried
    // again for each line.
    m_pattern = pattern;
    m_compiled = true;
    ++m_compiles;
    try {
      m_regex.reset(new std::wregex(AnsiToWide(pattern), std::regex_constants::ECMAScript));
    } catch (...) {
      m_regex.reset();
    }
  }
  if (!m_regex) return false;
  try {
    return std::regex_search(AnsiToWide(text), *m_regex);
  } catch (...) {
    return false;
  }
}

void ChatFilterManager::AddChannels(const std::vector<int>& channels) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_channels.insert(channels.begin(), channels.end());
}

std::string ChatFilterManager::ChatWords(bool automatic) const {
  GameContext* game = m_game;
  ConfigManager* config = game ? game->GetConfigManager() : nullptr;
  if (config == nullptr) return std::string();
  const ElementData& data = config->GetElementObject()->GetData();
  return automatic ? data.GetAutoFilterWords("autoall") : data.GetFilterWords("chat");
}

bool ChatFilterManager::MatchLocked(const std::string& words, const ChatRecord& line) {
  if (m_channels.count(static_cast<int>(line.channel)) == 0) return false;
  return m_regex.Search(words, line.content);
}

bool ChatFilterManager::Filter(const ChatRecord& line) {
  const std::string words = ChatWords(false);
  std::lock_guard<std::mutex> lock(m_lock);
  return MatchLocked(words, line);
}

bool ChatAutoFilterManager::IsStarted() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_started;
}

void ChatAutoFilterManager::SetStarted(bool started) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_started = started;
}

bool ChatAutoFilterManager::Filter(const ChatRecord& line) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started) return false;
  }
  const std::string words = ChatWords(true);
  std::lock_guard<std::mutex> lock(m_lock);
  // Tested again because the lock was released while the words were fetched, and SetStarted(false)
  // may have run meanwhile.
  return m_started && MatchLocked(words, line);
}
