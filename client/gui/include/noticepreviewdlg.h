// CNoticePreviewDlg: the notice preview, a web-page dialog (template 209)
// showing "\res\noticepreview.htm". When the page clicks its element
// "run_preview", the dialog calls the page's script function "preview" with
// the notice text and the number (as decimal text). The dialog keeps copies
// of both, so the editor that opened it may close first.
//
// User-interface thread only; opened with `new`, created without owner,
// listed and shown (OpenNoticePreview); it deletes itself when its window is
// destroyed.
#pragma once

#include <string>

#include "webhostdlg.h"

class CNoticePreviewDlg : public CWebHostDlg {
 public:
  CNoticePreviewDlg(int gameId, const std::string& page);

  // Stores the text and the number ("%d"); before or after the window exists.
  void SetPreview(const std::string& text, long long number);
  // The page asked for the values: "preview"(text, number).
  void OnRunPreview();

  const std::string& Text() const { return m_text; }
  const std::string& Number() const { return m_number; }

 private:
  const int m_gameId;
  std::string m_text;
  std::string m_number = "0";
};
