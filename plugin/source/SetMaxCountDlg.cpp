/*
 * Lets the user enter a total and pick a tip in a modal dialog, then sends them to the queue. Both
 * SetLimit functions go through RunLimitDialog, where 0 stands for cancel as well as for an
 * unusable number, so 0 always means that nothing is sent. The values are turned into bytes here
 * and leave through SendKestroToQueue, which puts the GM's name and the data into one frame.
 */
#include "SetMaxCountDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "GbkText.h"
#include "PluginState.h"
#include "QueueCommand.h"
#include "resource.h"

namespace {

// The position in the list is the tip number: entry 0 changes nothing and is not sent.
const char* const kTipEntries[] = {"不做修改，保持原来的内容", "第一条", "第二条", "第三条", "第四条"};

// Runs the dialog; the total on OK, 0 otherwise or when it reads below 1
// (no limit to send: the number style keeps typed signs out, not pasted ones).
int RunLimitDialog(CWnd* parent, const std::string& total, int& tip) {
  CSetMaxCountDlg dlg(parent);
  dlg.m_total = total;
  if (dlg.DoModal() != IDOK) return 0;
  tip = dlg.m_tip;
  // strtol stops at the first character that is no digit: "12x" reads as 12, "abc" as 0.
  const int value = static_cast<int>(std::strtol(dlg.m_total.c_str(), nullptr, 10));
  return value < 1 ? 0 : value;
}

}  // namespace

CSetMaxCountDlg::CSetMaxCountDlg(CWnd* parent) : CDialog(IDD_SET_MAX_COUNT, parent), m_tip(0) {}

BOOL CSetMaxCountDlg::OnInitDialog() {
  HWND tips = ::GetDlgItem(m_hWnd, IDC_MC_TIP);
  for (const char* entry : kTipEntries) ::SendMessageA(tips, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  ::SendMessageA(tips, CB_SETCURSEL, static_cast<WPARAM>(m_tip), 0);
  SetDlgItemText(IDC_MC_TOTAL, m_total);
  return TRUE;
}

void CSetMaxCountDlg::OnOK() {
  m_total = GetDlgItemText(IDC_MC_TOTAL);
  const LRESULT sel = ::SendDlgItemMessageA(m_hWnd, IDC_MC_TIP, CB_GETCURSEL, 0, 0);
  m_tip = sel == CB_ERR ? 0 : static_cast<int>(sel);
  // Returning without EndDialog keeps the dialog open for another try. Only an empty text is held
  // back here; "0" closes the dialog and is dropped by RunLimitDialog.
  if (m_total.empty()) {
    AfxMessageBox("设置总单量出错,请重新设置!");
    return;
  }
  EndDialog(IDOK);
}

void SendKestroToQueue(unsigned char sub, const void* data, std::uint32_t size) {
  std::vector<unsigned char> buffer(Cmd::Queue::t_Kestro_TO_Queue::sizeFor(size));
  // The header is built in place at the start of the buffer; the vector owns the memory.
  auto* c = new (buffer.data()) Cmd::Queue::t_Kestro_TO_Queue();
  c->cmd = sub;
  CopyField(c->gm_name, GetGmName());
  c->size = size;
  // With size 0, data may be null.
  if (size > 0) std::memcpy(c->data(), data, size);
  SendFrame(buffer.data(), buffer.size());
}

void SendTotalOrderLimit(int total) {
  const DWORD value = static_cast<DWORD>(total);
  // Lowest byte first: 300 goes out as 2C 01 00 00.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  SendKestroToQueue(21, bytes, 4);
}

void SendLimitTip(int tip) {
  const unsigned char byte = static_cast<unsigned char>(tip);
  SendKestroToQueue(23, &byte, 1);
}

void SetLimitFromPanel(CWnd* parent) {
  int tip = 0;
  const int total = RunLimitDialog(parent, std::to_string(GetTotalOrderLimit()), tip);
  if (total == 0) return;
  SendTotalOrderLimit(total);
  if (tip > 0) {
    char line[32];
    std::snprintf(line, sizeof(line), "Set tip as %d", tip);
    SendLimitTip(tip);
    AfxMessageBox(line);
  }
  AfxMessageBox("控制总单量成功!");
}

void SetLimitFromSettings(CWnd* parent) {
  int tip = 0;
  const int total = RunLimitDialog(parent, std::string(), tip);
  if (total == 0) return;
  SendTotalOrderLimit(total);
  AfxMessageBox("控制总单量成功!");
}
