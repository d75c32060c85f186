// The client's main configuration file config.xml:
//
//   <config>
//     <dump>6</dump>  <monitorlimit>5000</monitorlimit>  <res_dll>KestroRes.dll</res_dll>
//     <skin>...</skin>  <user_manage_url>...</user_manage_url>
//     <interface><page>main.htm</page>...</interface>
//     <games><game id="7" name="(UTF-8)" enabled="1"/>...</games>
//   </config>
//
// Every reader tolerates a missing document or element and then gives its
// default. Threads: loaded on the user-interface thread at start-up, read
// from any thread afterwards (nothing changes it then).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "XMLObject.h"

class KestroConfig : public XMLObject {
 public:
  // The text log's dump level; 0 when absent.
  int GetDump() const;
  // Enabled games (enabled exactly "1", with id and name): id -> name in the
  // local code page; a later child with the same id wins.
  std::map<int, std::string> GetGames() const;
  // 5000 when absent.
  int GetMonitorLimit() const;
  // False when the element is absent (the text is then left alone).
  bool GetSkin(std::string& text) const { return GetText("skin", text); }
  bool GetUserManageUrl(std::string& text) const { return GetText("user_manage_url", text); }
  bool GetResDll(std::string& text) const { return GetText("res_dll", text); }
  // Texts of the element children of `interface`, skipping those without text.
  std::vector<std::string> GetInterfaces() const;

 private:
  bool GetText(const char* element, std::string& text) const;
  int GetInt(const char* element, int defaultValue) const;
};
