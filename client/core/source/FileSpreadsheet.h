// The file backend of the exporter: each workbook made from the template is
// kept in memory and written, after every export job that changed it, as an
// XML spreadsheet file (logresult_<date>_<time>.xml) in the output folder;
// once it has been shown it is opened with the program the system
// associates with it, when `openWhenShown` is set.
//
// Threads: the exporter's export thread. COM is initialised on it (single-
// threaded apartment) around each opening, as the shell needs.
#pragma once

#include <functional>
#include <string>

#include "Exporter.h"

// Opens a written workbook file; false when it could not.
using FileOpener = std::function<bool(const std::wstring& path)>;

// The shell's "open" of the file (ShellExecuteW).
bool OpenWithShell(const std::wstring& path);

SpreadsheetFactory MakeFileSpreadsheet(const std::wstring& outputDir, bool openWhenShown,
                                       FileOpener opener = OpenWithShell);
