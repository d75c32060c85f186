// The emoticon picker: a hidden top-most pop-up owned by the main panel,
// ten 20x20 cells to a row. The chat window sets its input box as the
// target and shows the picker above its button; a left click on a face
// inserts its picture into the target. User-interface thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "mfcstyle/afxwin.h"

class CFaceCodeTable;

class CFaceWnd : public CWnd {
 public:
  static const int kCell = 20;
  static const int kPitch = 28;
  static const int kMargin = 5;
  static const int kWidth = 286;

  struct Entry {
    std::string code;         // the face's first code
    std::string description;  // all its codes, separated by one blank
    short index;
    RECT cell;
  };

  CFaceWnd();
  ~CFaceWnd() override;

  // The picker of the process while one exists (not owned), else null.
  static CFaceWnd* Instance();

  // Creates the hidden picker with `owner` as owner window.
  BOOL CreatePicker(HWND owner);
  // One entry per face of the table that has a code, in face order.
  void FillEntries(const CFaceCodeTable& table);
  void SetTarget(HWND richEdit) { m_target = richEdit; }
  // Shows the picker with its bottom-left corner at the anchor's top-left.
  void ShowAbove(HWND anchor);

  const std::vector<Entry>& Entries() const { return m_entries; }
  int Hovered() const { return m_hovered; }
  const std::string& Tip() const { return m_tip; }
  int Rows() const { return static_cast<int>(m_entries.size()) / 10; }

  void OnPaint();
  LRESULT OnMouseMove(WPARAM, LPARAM lParam);
  LRESULT OnLeftButtonDown(WPARAM, LPARAM lParam);
  LRESULT OnKillFocus(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM) { return TRUE; }
  void OnActivate(UINT state, HWND other, BOOL minimized);

 private:
  void Hide();
  // Draws the whole picker into `dc` (client size `size`).
  void Draw(HDC dc, const SIZE& size);

  HWND m_owner;   // the main panel, not owned
  HWND m_target;  // the chat window's input box, not owned
  std::vector<Entry> m_entries;
  const CFaceCodeTable* m_table;  // not owned; lives for the process
  int m_hovered;
  std::string m_tip;

  DECLARE_MESSAGE_MAP()
};
