// The client programs that relay_e2e.sh runs against the real relay server:
// game 5 of the test databases, logged in as kestro_gm through the relay
// whose port the script gives (KESTRO_E2E_PORT), with the game's files in the
// script's work folder (KESTRO_E2E_DIR, where the script also reads and
// writes its signal files). User-interface thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "GameApp.h"
#include "dialogharness.h"

namespace kestro {
namespace testing {

// The script's work folder as a Windows path (of the Z: drive).
std::string RelayWorkDir();
bool FileExists(const std::string& path);
// Writes the game's files, runs the manager and logs in; waits until the
// game knows both zones of the databases. Fails the test (fatally) otherwise.
void StartRelayGame(UiLoop& ui, GameApp** app);

}  // namespace testing
}  // namespace kestro
