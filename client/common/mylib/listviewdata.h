// IDataMatrix: a table of text cells that a virtual list reads on demand.
// CListViewData: that table under one lock, filled from the network
// dispatch thread and read by the user-interface thread. Every operation
// holds the lock for its whole length (Sort during the whole sort), so any
// thread may call any operation.
#pragma once

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class IDataMatrix {
 public:
  // The empty text when the row or the column is out of range.
  virtual std::string GetCell(int row, int column) = 0;
  virtual int GetColCount() = 0;
  virtual int GetRowCount() = 0;
  // Sorts the rows by the texts of `column` (code-page character order,
  // case-sensitive); not stable.
  virtual void Sort(int column, bool ascending) = 0;

 protected:
  ~IDataMatrix() = default;  // not deleted through this interface
};

class CListViewData : public IDataMatrix {
 public:
  using Row = std::vector<std::string>;

  void AddRow(const Row& row);
  // All rows at once when the set names every row, else from the highest
  // index down; indexes out of range are ignored.
  void DeleteRows(const std::set<int>& rows);
  void Clear();
  // Replaces the column titles; the column count is the title count.
  void SetColumns(const std::vector<std::string>& titles);

  std::string GetCell(int row, int column) override;
  int GetColCount() override;
  int GetRowCount() override;
  void Sort(int column, bool ascending) override;

 private:
  std::mutex m_lock;
  std::deque<Row> m_rows;             // guarded by m_lock
  std::vector<std::string> m_titles;  // guarded by m_lock
};
