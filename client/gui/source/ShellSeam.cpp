#include "ShellSeam.h"

#include <atomic>

namespace {

ShellSeam g_realShell;
std::atomic<ShellSeam*> g_seam{nullptr};  // not owned; null: the real shell

}  // namespace

ShellSeam& GetShellSeam() {
  ShellSeam* seam = g_seam.load();
  return seam != nullptr ? *seam : g_realShell;
}

ShellSeam* SetShellSeam(ShellSeam* seam) { return g_seam.exchange(seam); }
