// The GM command console's templates (CmdTemp.ini in the program directory:
// [TempNum] Num=N, [TempCmd] Cmd0..Cmd<N-1>) and the hand-over of the
// server's GM command log replies (128/7) to the dialog that waits for them.
//
// Threads: LoadTemplates, GetTemplates and SetReplyHandler on the
// user-interface thread; OnLogReply on the command client's dispatch thread
// (it calls the handler with the manager's lock released).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "GmNetClient.h"

class GmCmdManager {
 public:
  using ReplyHandler = std::function<void(const CmdPtr& cmd)>;

  explicit GmCmdManager(int gameId) : m_gameId(gameId) {}
  GmCmdManager(const GmCmdManager&) = delete;
  GmCmdManager& operator=(const GmCmdManager&) = delete;

  // Appends the templates of CmdTemp.ini (at most 255 characters each).
  void LoadTemplates();
  std::vector<std::string> GetTemplates() const;
  // `owner` (not owned; may be null) names who set it, for ClearReplyHandler.
  void SetReplyHandler(ReplyHandler handler, const void* owner = nullptr);
  // Removes the handler when `owner` set the one that is set now.
  void ClearReplyHandler(const void* owner);
  // 128/7: passes the reply to the handler when one is set; true.
  bool OnLogReply(const CmdPtr& cmd);
  void RegisterHandlers(CGmNetClient& commandClient);

  // The path of CmdTemp.ini.
  std::string TemplateFile() const;
  // The folder of CmdTemp.ini (the program directory unless a test moves it).
  void SetBaseDir(const std::string& dir) { m_baseDir = dir; }

 private:
  const int m_gameId;
  std::string m_baseDir;
  mutable std::mutex m_lock;  // guards both below
  std::vector<std::string> m_templates;
  ReplyHandler m_handler;
  const void* m_owner = nullptr;  // not owned; only compared
};
