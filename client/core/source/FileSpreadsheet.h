// The file backend of the exporter: each workbook made from the template is
// kept in memory and written, after every export job that changed it, as an
// XML spreadsheet file (logresult_<date>_<time>.xml) in the output folder;
// once it has been shown it is opened with the program the system
// associates with it, when `openWhenShown` is set.
//
// Threads: the exporter's export thread.
#pragma once

#include <string>

#include "Exporter.h"

SpreadsheetFactory MakeFileSpreadsheet(const std::wstring& outputDir, bool openWhenShown);
