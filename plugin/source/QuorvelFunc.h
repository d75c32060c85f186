// The plug-in's one interface object. Its slots run on the host's
// user-interface thread, OnNetCommand on the host's dispatch thread.
#pragma once

#include <memory>

#include "GMFunctionInterface.h"

class CQuorvelDlg;

class CGMQuorvelFunc : public CGMFunctionInterface {
 public:
  CGMQuorvelFunc() = default;
  ~CGMQuorvelFunc() override;

  void SetNetSender(CNetSendInterface* sender) override;
  int OnNetCommand(const Cmd::t_NullCmd* command, int length) override;
  void SetUserInfo(const char* text) override;
  void SetRightAndServerMap(const char* xml) override;
  const char* GetText() override;
  int ShowMainPanel() override;
  void CloseMainPanel() override;

  CQuorvelDlg* GetPanel() const { return m_panel.get(); }

 private:
  std::unique_ptr<CQuorvelDlg> m_panel;  // user-interface thread
  unsigned long m_panelThread = 0;       // the thread that created the panel
};
