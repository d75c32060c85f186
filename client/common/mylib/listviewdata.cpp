/*
 * Keeps a table as rows of text beside a separate list of titles. The titles alone set the column
 * count, so a row may hold fewer or more cells. Counts and cells are read under separate locks, so
 * a row counted in one call may be gone by the next, and GetCell checks the range again.
 */
#include "listviewdata.h"

#include <mbstring.h>

#include <algorithm>

namespace {
// A row too short for the column yields a static empty text, so the returned reference stays
// valid.
const std::string& CellOf(const CListViewData::Row& row, size_t column) {
  static const std::string empty;
  return column < row.size() ? row[column] : empty;
}

// Compares as text, not as numbers: "10" comes before "9".
int CompareCells(const std::string& a, const std::string& b) {
  return _mbscmp(reinterpret_cast<const unsigned char*>(a.c_str()), reinterpret_cast<const unsigned char*>(b.c_str()));
}
}  // namespace

void CListViewData::AddRow(const Row& row) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_rows.push_back(row);
}

void CListViewData::DeleteRows(const std::set<int>& rows) {
  std::lock_guard<std::mutex> lock(m_lock);
  // All at once only when the set names every row: its indexes are distinct,
  // so as many as there are rows, all in range.
  const bool inRange = rows.empty() || (*rows.begin() >= 0 && static_cast<size_t>(*rows.rbegin()) < m_rows.size());
  if (rows.size() == m_rows.size() && inRange) {
    m_rows.clear();
    return;
  }
  // Going down keeps the remaining indexes valid: for {1, 3}, erasing 1 first would move row 3 to
  // 2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && static_cast<size_t>(*it) < m_rows.size()) m_rows.erase(m_rows.begin() + *it);
}

void CListViewData::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_rows.clear();
}

void CListViewData::SetColumns(const std::vector<std::string>& titles) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_titles = titles;
}

std::string CListViewData::GetCell(int row, int column) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= m_rows.size() ||
      static_cast<size_t>(column) >= m_titles.size())
    return {};
  return CellOf(m_rows[static_cast<size_t>(row)], static_cast<size_t>(column));
}

int CListViewData::GetColCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_titles.size());
}

int CListViewData::GetRowCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_rows.size());
}

void CListViewData::Sort(int column, bool ascending) {
  if (column < 0) return;
  size_t c = static_cast<size_t>(column);
  std::lock_guard<std::mutex> lock(m_lock);
  std::sort(m_rows.begin(), m_rows.end(), [c, ascending](const Row& a, const Row& b) {
    int r = CompareCells(CellOf(a, c), CellOf(b, c));
    // Equal cells give false in both directions, because std::sort needs a strict order.
    return ascending ? r < 0 : r > 0;
  });
}
