/*
 * Queues jobs under one mutex and runs them in order on a single worker thread. Run takes one job
 * at a time, calls it without the lock, commits the application and then wakes Flush. A job gets
 * its cells from OpenSheet, which starts the application and workbook on demand, and passes the
 * range on to SetCell or ClearRange. The factory and the message sink are set from other threads,
 * so they are copied under the lock and called outside it.
 */
#include "Exporter.h"

#include <windows.h>

#include <utility>

#include "FileSpreadsheet.h"
#include "TxtLog.h"
#include "Utility.h"

Exporter::Exporter(const std::string& programDir, SpreadsheetFactory factory)
    : m_templatePath(AnsiToWide(programDir) + L"\\logtemplate.xlt"), m_factory(std::move(factory)) {}

Exporter::~Exporter() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  // Joined without the lock, which Run needs to finish the jobs still queued. The thread is not
  // joinable when nothing was ever posted.
  if (m_thread.joinable()) m_thread.join();
}

void Exporter::Post(Job job) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_stop) return;
  m_jobs.push_back(std::move(job));
  // Started under the lock, so two first calls cannot both create the thread.
  if (!m_thread.joinable()) m_thread = std::thread(&Exporter::Run, this);
  m_wake.notify_one();
}

void Exporter::Flush() {
  std::unique_lock<std::mutex> lock(m_lock);
  // An empty queue is not enough: the last job may have been taken out and still be running, which
  // m_busy shows.
  m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void Exporter::SetFactory(SpreadsheetFactory factory) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_factory = std::move(factory);
}

void Exporter::SetMessageSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_sink = std::move(sink);
}

void Exporter::Message(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    sink = m_sink;
  }
  if (sink)
    sink(text);
  else
    MessageBoxA(nullptr, text.c_str(), "", MB_OK);
}

void Exporter::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
      // Stop alone does not end the loop: it ends once the queue is empty too, so jobs posted
      // before the stop still run.
      if (m_jobs.empty()) break;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      // Set in the same locked section as the pop, so Flush cannot see an empty queue and an idle
      // worker in between.
      m_busy = true;
    }
    try {
      job(*this);
      // Inside the try, so a failing commit is logged like a failing job and the thread lives on.
      // A job that throws skips its commit.
      if (m_application) m_application->Commit();
    } catch (const std::exception& e) {
      TxtLogBase::Logf(6, "export job failed: %s\n", e.what());
    } catch (...) {
      TxtLogBase::Log("export job failed.\n", 6);
    }
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_busy = false;
    }
    m_idle.notify_all();
  }
  // Released here because the backend belongs to this thread, the workbook before its application.
  m_workbook.reset();
  m_application.reset();
  m_idle.notify_all();
}

bool Exporter::StartWorkbook() {
  SpreadsheetFactory factory;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    factory = m_factory;
  }
  m_workbook.reset();
  m_application.reset();
  // Cleared first, so that after any failure below the next OpenSheet tries a fresh start.
  m_opened = false;
  if (!factory) return false;
  m_application = factory();
  if (!m_application) {
    TxtLogBase::Log("export: the spreadsheet application cannot be started.\n", 6);
    return false;
  }
  m_workbook = m_application->AddWorkbook(m_templatePath);
  if (!m_workbook) {
    Message("打开excel出错.");
    return false;
  }
  m_opened = true;
  return true;
}

Exporter::Range Exporter::OpenSheet(const std::string& name, bool visible) {
  try {
    if (!m_opened && !StartWorkbook()) return Range();
    std::wstring wideName = AnsiToWide(name);
    Range sheet;
    SpreadsheetWorkbook::Lookup found = m_workbook->GetSheet(wideName, sheet);
    if (found == SpreadsheetWorkbook::Lookup::Gone) {
      // The GM closed the application: start it again, once.
      if (!StartWorkbook()) return Range();
      found = m_workbook->GetSheet(wideName, sheet);
    }
    // A second Gone after the restart also ends here, so one call restarts the application at most
    // once.
    if (found != SpreadsheetWorkbook::Lookup::Found || !sheet) {
      // A sheet the template lacks: the running workbook stays as it is.
      TxtLogBase::Logf(6, "export: no worksheet %s.\n", name.c_str());
      return Range();
    }
    sheet->Activate();
    m_application->SetVisible(visible);
    return sheet;
  } catch (...) {
    return Range();
  }
}

void Exporter::ClearRange(const Range& range) {
  // An empty range is ignored, so a job may use the result of a failed OpenSheet without checking
  // it.
  if (!range) return;
  try {
    range->Clear();
  } catch (...) {
  }
}

void Exporter::SetCell(const Range& range, int row, int column, const std::string& text) {
  if (!range) return;
  try {
    range->SetCell(row, column, AnsiToWide(text));
  } catch (...) {
  }
}

void Exporter::ShowApplication(bool visible) {
  if (!m_application) return;
  m_application->SetVisible(visible);
  m_application->SetUserControl(true);
}

Exporter& GetExporter() {
  static Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(GetModuleDirW() + L"\\export", true));
  return exporter;
}
