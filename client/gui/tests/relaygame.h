// Game 5 of a client program that relay_e2e.sh runs under Wine against the
// real relay server: the script's environment, and the game's files written
// into its work folder, connected and logged in as the fixtures' GM.
// User-interface thread.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <string>

#include "GameAppManager.h"

// The environment variable's text; "" when it is not set.
std::string E2eEnv(const char* name);
// A Unix path of the script as a path of the Z: drive.
std::string WinePath(std::string path);
// The script's relay port (KESTRO_E2E_PORT) and work folder (KESTRO_E2E_DIR,
// as a Wine path).
std::string E2ePort();
std::string E2eDir();
// Writes config.xml and 5.xml (command and chat connections to the port,
// countries 1 "wei" and 2 "shu") into `dir`, initialises the manager from
// them, connects and logs in as kestro_gm. "" on success, else what failed.
std::string StartRelayGame(GameAppManager& m, const std::string& dir, const std::string& port);
