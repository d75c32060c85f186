// Scratch files and folders of the server tests, all under $TMPDIR (the test
// command points it into the build tree and fails a run that leaves anything
// there), or /tmp when it is not set.
// Any thread may use a ScratchDir; one owner removes it.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace testsupport {

// A mkstemp/mkdtemp template named after tag under $TMPDIR; whoever makes the
// file removes it.
inline std::string tempTemplate(const std::string& tag) {
  const char* base = ::getenv("TMPDIR");
  return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + "_XXXXXX";
}

// A new file named after tag under $TMPDIR holding bytes; its path, empty
// when it cannot be made. The caller unlinks it.
inline std::string writeTempFile(const std::string& tag, const std::string& bytes) {
  std::string path = tempTemplate(tag);
  const int fd = ::mkstemp(&path[0]);
  if (fd < 0) return std::string();
  const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0 || !whole) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}

// A new folder named after tag under $TMPDIR, removed with everything in it
// when the guard goes (links inside are removed, not followed).
class ScratchDir {
 public:
  // An empty guard: path() is empty, nothing is removed.
  ScratchDir() = default;
  explicit ScratchDir(const std::string& tag) {
    std::string tmpl = tempTemplate(tag);
    if (::mkdtemp(&tmpl[0]) != nullptr) folder = tmpl;
    else ::fprintf(stderr, "scratch folder %s not made\n", tmpl.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir(ScratchDir&& other) noexcept : folder(std::move(other.folder)) { other.folder.clear(); }
  ScratchDir& operator=(ScratchDir&& other) noexcept {
    if (this != &other) {
      remove();
      folder = std::move(other.folder);
      other.folder.clear();
    }
    return *this;
  }
  ~ScratchDir() { remove(); }

  // The folder; empty when it could not be made.
  const std::string& path() const { return folder; }
  bool empty() const { return folder.empty(); }

  // Removes the folder now; the guard is then empty.
  void remove() {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) ::fprintf(stderr, "scratch folder %s not removed: %s\n", folder.c_str(), ec.message().c_str());
    folder.clear();
  }

 private:
  std::string folder;
};

}  // namespace testsupport
