// What the GM action dialogs need of one game to send a zone command: the
// logged-in GM's name, a zone record by its zone number, the command
// connection as a sender, and the game-titled caption.
//
// Threads: any thread (the game's managers guard their own state), except
// GameCaption, which reads the game list on the user-interface thread.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "zZoneCommand.h"

// Sends one whole command; false when it was not sent.
using CmdSender = std::function<bool(const void* bytes, std::size_t length)>;

// The game's command connection (client 1); false when the game has none.
CmdSender GameCommandSender(int gameId);
// The logged-in GM's name; "" when the game is unknown.
std::string GameGmName(int gameId);
// The whole zone field of the game's zone whose zone number is `number`;
// all zero when there is none.
GameZone_t GameZoneByNumber(int gameId, int number);
// The name of that zone; "" when there is none.
std::string GameZoneName(int gameId, int number);
// The game's name, `separator` and `caption`.
std::string GameCaption(int gameId, const std::string& separator, const std::string& caption);
// A player name of a command from the game, in the client's code page.
std::string FromGameText(int gameId, const std::string& text);
