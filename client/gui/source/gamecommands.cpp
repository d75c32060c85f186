/*
 * Turns a game id into what dialogs need from that game: a command sender, the GM name, zones,
 * captions and converted text. Where GetGameApp() finds nothing, the sender fails and the lookups
 * give empty values.
 */
#include "gamecommands.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"

CmdSender GameCommandSender(int gameId) {
  // Captures the id, not the client, so each send finds the current connection.
  return [gameId](const void* bytes, std::size_t length) {
    GameApp* app = GetGameApp(gameId);
    NetClient* client = app ? app->GetClient(1) : nullptr;
    return client != nullptr && client->SendCmd(bytes, length);
  };
}

std::string GameGmName(int gameId) {
  GameApp* app = GetGameApp(gameId);
  return app ? app->GetGmName() : std::string();
}

GameZone_t GameZoneByNumber(int gameId, int number) {
  GameZone_t zone;
  // An id of 0 tells the caller that no zone matched.
  zone.id = 0;
  GameApp* app = GetGameApp(gameId);
  if (app == nullptr || number < 0) return zone;
  for (const ElementObject::Zone& z : app->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == number) return z.zone;
  return zone;
}

std::string GameZoneName(int gameId, int number) {
  GameApp* app = GetGameApp(gameId);
  if (app == nullptr || number < 0) return std::string();
  for (const ElementObject::Zone& z : app->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == number) return TextFromField(z.name, sizeof z.name);
  return std::string();
}

std::string GameCaption(int gameId, const std::string& separator, const std::string& caption) {
  return GameAppManager::Instance().GetGameName(gameId) + separator + caption;
}

std::string FromGameText(int gameId, const std::string& text) {
  // Text of other games is passed through unchanged.
  return IsUtf8Game(gameId) ? Utf8ToAnsi(text) : text;
}
