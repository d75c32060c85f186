/*
 * Keeps a notice text and its number until the page calls run_preview, then passes both to the
 * page's preview script, so SetPreview has to come first.
 */
#include "noticepreviewdlg.h"

#include <cstdio>

CNoticePreviewDlg::CNoticePreviewDlg(int gameId, const std::string& page) : CWebHostDlg(page), m_gameId(gameId) {
  SetTitle("公告预览");
  RegisterCallback("run_preview", [this](IHTMLElement*) { OnRunPreview(); });
}

void CNoticePreviewDlg::SetPreview(const std::string& text, long long number) {
  m_text = text;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  m_number = digits;
}

void CNoticePreviewDlg::OnRunPreview() { m_webCtrl.CallJScript("preview", {m_text, m_number}, nullptr); }
