// Sorting a list view by the texts of row records kept beside it: the rows'
// item data are the records' keys; texts compare as multi-byte strings and
// rows without a record compare equal. User-interface thread.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstring>

template <class Map>
struct RowSortContext {
  const Map* records;  // not owned
  int column;
  bool ascending;
};

template <class Map>
int CALLBACK CompareRecordTexts(LPARAM a, LPARAM b, LPARAM context) {
  const auto* c = reinterpret_cast<const RowSortContext<Map>*>(context);
  const auto ia = c->records->find(static_cast<typename Map::key_type>(a));
  const auto ib = c->records->find(static_cast<typename Map::key_type>(b));
  if (ia == c->records->end() || ib == c->records->end()) return 0;
  const int order = std::strcmp(ia->second[static_cast<std::size_t>(c->column)].c_str(),
                                ib->second[static_cast<std::size_t>(c->column)].c_str());
  return c->ascending ? order : -order;
}

// Sorts `list` by `column` of the records.
template <class Map>
void SortByRecords(HWND list, const Map& records, int column, bool ascending) {
  RowSortContext<Map> context{&records, column, ascending};
  ::SendMessage(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                reinterpret_cast<LPARAM>(&CompareRecordTexts<Map>));
}
