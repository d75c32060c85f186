/*
 * Implements the exporter's backend interfaces over workbooks held in memory. The application
 * creates one FileBook for each workbook and shares it with the workbook and sheet objects, whose
 * changes mark it dirty. Commit later saves the dirty books and may hand a saved file to the
 * opener. Showing the application only sets a flag that the next Commit reads.
 */
#include "FileSpreadsheet.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <ctime>
#include <vector>

#include "SpreadsheetMl.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

// COM of the calling thread for one scope: initialised (single-threaded
// apartment) on entry, released on exit when this scope initialised it.
class ComScope {
 public:
  ComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {
    if (FAILED(m_hr)) TxtLogBase::Logf(6, "export: COM not initialised (0x%08lx).\n", static_cast<unsigned long>(m_hr));
  }
  ~ComScope() {
    // COM counts initialisations: S_FALSE, for a thread already initialised in the same mode, is a
    // success and needs its own release. A failure such as RPC_E_CHANGED_MODE must not be
    // balanced.
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_hr;
};

// One workbook in memory with its target file. It starts dirty, so it is written even when no cell
// was set.
struct FileBook {
  spreadsheetml::Workbook book;
  std::wstring path;
  bool dirty = true;
  bool opened = false;
};

class FileSheet : public SpreadsheetSheet {
 public:
  // Sharing the book keeps the raw worksheet pointer's owner alive for as long as a job holds the
  // range.
  FileSheet(std::shared_ptr<FileBook> book, spreadsheetml::Worksheet* sheet)
      : m_book(std::move(book)), m_sheet(sheet) {}
  void Activate() override {
    m_book->book.SetActiveSheet(m_sheet->Name());
    m_book->dirty = true;
  }
  void Clear() override {
    m_sheet->Clear();
    m_book->dirty = true;
  }
  bool SetCell(int row, int column, const std::wstring& text) override {
    m_sheet->SetCell(row, column, WideToUtf8(text));
    m_book->dirty = true;
    return true;
  }

 private:
  std::shared_ptr<FileBook> m_book;
  spreadsheetml::Worksheet* m_sheet;  // owned by m_book
};

class FileWorkbook : public SpreadsheetWorkbook {
 public:
  explicit FileWorkbook(std::shared_ptr<FileBook> book) : m_book(std::move(book)) {}
  Lookup GetSheet(const std::wstring& name, std::shared_ptr<SpreadsheetSheet>& sheet) override {
    spreadsheetml::Worksheet* found = m_book->book.FindWorksheet(WideToUtf8(name));
    // Gone is not used here, because a book in memory does not stop answering; the exporter
    // therefore never restarts this backend on a lookup.
    if (found == nullptr) return Lookup::Missing;
    sheet = std::make_shared<FileSheet>(m_book, found);
    return Lookup::Found;
  }

 private:
  std::shared_ptr<FileBook> m_book;
};

class FileApplication : public SpreadsheetApplication {
 public:
  FileApplication(std::wstring outputDir, bool openWhenShown, FileOpener opener)
      : m_outputDir(std::move(outputDir)), m_openWhenShown(openWhenShown), m_opener(std::move(opener)) {}

  std::shared_ptr<SpreadsheetWorkbook> AddWorkbook(const std::wstring& templatePath) override {
    auto book = std::make_shared<FileBook>();
    std::string error;
    if (!book->book.LoadTemplate(templatePath, &error)) {
      TxtLogBase::Logf(6, "export: template %s: %s\n", WideToAnsi(templatePath).c_str(), error.c_str());
      return nullptr;
    }
    book->path = NewPath();
    // Kept so that Commit can reach the book and Taken can see its path.
    m_books.push_back(book);
    return std::make_shared<FileWorkbook>(book);
  }
  void SetVisible(bool visible) override { m_visible = visible; }
  void SetUserControl(bool) override {}
  void Commit() override {
    for (auto& book : m_books) {
      if (!book->dirty) continue;
      std::string error;
      // After a failure the book stays dirty, so the next Commit tries to write it again, and the
      // other books are still handled.
      if (!CreateDirectories(m_outputDir) || !book->book.SaveAs(book->path, &error)) {
        TxtLogBase::Logf(6, "export: %s not written: %s\n", WideToAnsi(book->path).c_str(), error.c_str());
        continue;
      }
      book->dirty = false;
      // Reached only after a successful write in this call, so the opener gets a file that exists
      // and is current.
      if (m_visible && m_openWhenShown && !book->opened && m_opener) {
        // Set before the attempt, so a failed opening is not repeated after each later job.
        book->opened = true;
        ComScope com;
        if (!m_opener(book->path)) TxtLogBase::Logf(6, "export: %s not opened.\n", WideToAnsi(book->path).c_str());
      }
    }
  }

 private:
  // Builds a name from the local time to the second. If it is in use, a number from 2 upwards is
  // added: the second book of the same second ends in _2.xml, the third in _3.xml.
  std::wstring NewPath() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_s(&local, &now);
    wchar_t stamp[32];
    wcsftime(stamp, 32, L"%Y%m%d_%H%M%S", &local);
    std::wstring base = m_outputDir + L"\\logresult_" + stamp;
    std::wstring path = base + L".xml";
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || Taken(path); ++n)
      path = base + L"_" + std::to_wstring(n) + L".xml";
    return path;
  }
  // A book not yet committed has no file on disk, so the file check alone could give its path out
  // twice.
  bool Taken(const std::wstring& path) const {
    for (const auto& book : m_books)
      if (book->path == path) return true;
    return false;
  }

  std::wstring m_outputDir;
  bool m_openWhenShown;
  FileOpener m_opener;
  bool m_visible = false;
  std::vector<std::shared_ptr<FileBook>> m_books;
};

}  // namespace

bool OpenWithShell(const std::wstring& path) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success as a value above 32; smaller values are error codes, for example
  // 2 for a file not found.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  TxtLogBase::Logf(6, "export: shell open failed (%d).\n", static_cast<int>(reinterpret_cast<INT_PTR>(result)));
  return false;
}

SpreadsheetFactory MakeFileSpreadsheet(const std::wstring& outputDir, bool openWhenShown, FileOpener opener) {
  // The settings are captured by value, so the factory can outlive this call and make a new
  // application at each restart.
  return [outputDir, openWhenShown, opener]() -> std::unique_ptr<SpreadsheetApplication> {
    return std::make_unique<FileApplication>(outputDir, openWhenShown, opener);
  };
}
