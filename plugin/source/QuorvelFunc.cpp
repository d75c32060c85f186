/*
 * Holds the one interface object that GetGMQuorvel hands out and turns its calls into work for the
 * application object, the dispatcher and the panel. The setters and ShowMainPanel call
 * EnsureStarted first, so any of them may come first. ShowMainPanel builds the panel on demand and
 * passes its window to SetPanelWindow; CloseMainPanel withdraws that handle before it ends the
 * panel.
 */
#include "QuorvelFunc.h"

#include <windows.h>

#include "FileLog.h"
#include "HostTexts.h"
#include "NetDispatch.h"
#include "PluginState.h"
#include "QuorvelApp.h"
#include "QuorvelDlg.h"
#include "resource.h"

namespace {

CGMQuorvelFunc g_quorvel;

}  // namespace

CGMQuorvelFunc::~CGMQuorvelFunc() {
  // At unload: windows can only be destroyed by their own thread.
  if (m_panel && m_panelThread == ::GetCurrentThreadId()) CloseMainPanel();
  else m_panel.release();  // its windows go with their thread
  CloseProcessLog();
}

void CGMQuorvelFunc::SetNetSender(CNetSendInterface* sender) {
  theApp.EnsureStarted();
  ::SetNetSender(sender);
}

int CGMQuorvelFunc::OnNetCommand(const Cmd::t_NullCmd* command, int length) {
  // A negative length becomes 0; cast directly to size_t it would turn into a huge size.
  return DispatchNetCommand(command, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void CGMQuorvelFunc::SetUserInfo(const char* text) {
  theApp.EnsureStarted();
  ApplyUserInfo(text);
}

void CGMQuorvelFunc::SetRightAndServerMap(const char* xml) {
  theApp.EnsureStarted();
  if (!ApplyRightAndServerMap(xml)) WriteLog("权限与服务器列表无法解析");
}

const char* CGMQuorvelFunc::GetText() { return ""; }

int CGMQuorvelFunc::ShowMainPanel() {
  theApp.EnsureStarted();
  // Clearing m_panel here lets the block below build a new panel, as the old object has no window
  // left to show.
  if (m_panel && !m_panel->IsWindow()) CloseMainPanel();  // ended after a forced log-off
  if (!m_panel) {
    std::unique_ptr<CQuorvelDlg> panel(new CQuorvelDlg());
    // On failure the local pointer deletes the panel and m_panel stays null, so the next call
    // tries again.
    if (!panel->Create(IDD_QUORVEL_DIALOG, static_cast<HWND>(nullptr))) {
      WriteLog("创建主界面失败:%lu", ::GetLastError());
      return 0;
    }
    SetPanelWindow(panel->m_hWnd);
    m_panelThread = ::GetCurrentThreadId();
    theApp.m_pMainWnd = panel.get();
    m_panel = std::move(panel);
  }
  m_panel->ApplyRights();
  m_panel->ShowWindow(SW_SHOWNORMAL);
  m_panel->UpdateWindow();
  return 0;
}

void CGMQuorvelFunc::CloseMainPanel() {
  if (!m_panel) return;
  SetPanelWindow(nullptr);
  if (theApp.m_pMainWnd == m_panel.get()) theApp.m_pMainWnd = nullptr;
  // Not under one of the panel's own message boxes: it goes once that returns.
  m_panel.release()->EndForGood();
}

CGMFunctionInterface* GetGMQuorvel() { return &g_quorvel; }
