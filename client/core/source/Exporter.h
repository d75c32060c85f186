// The spreadsheet export of log query results: one process-wide exporter
// keeps one running spreadsheet application with one workbook made from the
// template "logtemplate.xlt" beside the program, finds a worksheet by name,
// writes cells and shows the application.
//
// The application is reached through a small backend interface: the file
// backend (FileSpreadsheet.h) writes the workbook as an XML spreadsheet file
// and is the default; an automation backend may take its place.
//
// Threads: the exporter runs its own export thread, and only that thread
// touches the backend: OpenSheet, SetCell, ClearRange and ShowApplication
// are called from jobs handed over with Post (answers arriving on several
// dispatch threads are queued, never written at once). Post, Flush and
// SetFactory may be called from any thread; Flush not from a job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A worksheet's cells.
class SpreadsheetSheet {
 public:
  virtual ~SpreadsheetSheet() = default;
  virtual void Activate() = 0;
  virtual void Clear() = 0;
  // Rows and columns from 1; false when the cell could not be written.
  virtual bool SetCell(int row, int column, const std::wstring& text) = 0;
};

class SpreadsheetWorkbook {
 public:
  // Missing: the workbook answers but holds no such sheet; Gone: the
  // workbook (or its application) no longer answers.
  enum class Lookup { Found, Missing, Gone };
  virtual ~SpreadsheetWorkbook() = default;
  virtual Lookup GetSheet(const std::wstring& name, std::shared_ptr<SpreadsheetSheet>& sheet) = 0;
};

class SpreadsheetApplication {
 public:
  virtual ~SpreadsheetApplication() = default;
  // A new workbook made from the template; null when none could be made.
  virtual std::shared_ptr<SpreadsheetWorkbook> AddWorkbook(const std::wstring& templatePath) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Leaves the application to the user once the client lets go of it.
  virtual void SetUserControl(bool on) = 0;
  // After every job (a file backend writes its file here).
  virtual void Commit() {}
};

// Starts the application; null when it cannot be started. Called on the
// export thread: an automation backend initialises COM there (and releases
// it with the application).
using SpreadsheetFactory = std::function<std::unique_ptr<SpreadsheetApplication>()>;

class Exporter {
 public:
  using Range = std::shared_ptr<SpreadsheetSheet>;
  using Job = std::function<void(Exporter&)>;

  // Template: programDir + "\logtemplate.xlt".
  Exporter(const std::string& programDir, SpreadsheetFactory factory);
  // Runs the jobs posted so far, then ends the export thread. Keeps the
  // workbook the GM sees.
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Export thread (jobs) only.
  // The cells of the named sheet, starting the application and opening the
  // workbook when needed; empty when that fails or the sheet is missing.
  Range OpenSheet(const std::string& name, bool visible);
  static void ClearRange(const Range& range);
  // Texts in the local code page; failures are dropped.
  static void SetCell(const Range& range, int row, int column, const std::string& text);
  void ShowApplication(bool visible);
  // Whether the titles of a sheet are written (shared by every game).
  bool& TitleFlag(const std::string& sheet) { return m_titles[sheet]; }
  bool IsOpened() const { return m_opened; }

  // Any thread.
  void Post(Job job);
  // Waits until every job posted before the call has run.
  void Flush();
  // Used at the next start of the application.
  void SetFactory(SpreadsheetFactory factory);
  // Where the exporter's one message goes (a message box by default).
  void SetMessageSink(std::function<void(const std::string&)> sink);
  const std::wstring& GetTemplatePath() const { return m_templatePath; }

 private:
  bool StartWorkbook();
  void Message(const std::string& text);
  void Run();

  const std::wstring m_templatePath;
  // Export thread only:
  bool m_opened = false;
  std::unique_ptr<SpreadsheetApplication> m_application;
  std::shared_ptr<SpreadsheetWorkbook> m_workbook;
  std::map<std::string, bool> m_titles;

  std::mutex m_lock;  // guards everything below
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Job> m_jobs;
  bool m_busy = false;
  bool m_stop = false;
  SpreadsheetFactory m_factory;
  std::function<void(const std::string&)> m_sink;
  std::thread m_thread;  // started by the first Post
};

// The process-wide exporter over the file backend, made on first use from
// the program directory; destroyed at process exit.
Exporter& GetExporter();
