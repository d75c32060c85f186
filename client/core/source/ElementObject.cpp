/*
 * Keeps the zone list in arrival order and passes channels on to the element data. Zone lookups
 * scan the list from the front under the zone lock and return copies, so results stay usable after
 * the list is cleared or refilled.
 */
#include "ElementObject.h"

#include "Utility.h"

// Does not look for duplicates: a second zone with the same id is stored but stays hidden behind
// the first in lookups by id, so a refill needs ClearZones beforehand.
void ElementObject::AddZone(const Zone& zone) {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  m_zones.push_back(zone);
}

void ElementObject::ClearZones() {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  m_zones.clear();
}

std::vector<ElementObject::Zone> ElementObject::GetZones() const {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  return m_zones;
}

ElementObject::Zone ElementObject::GetZone(DWORD zoneId) const {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  for (const Zone& z : m_zones)
    if (z.zone.id == zoneId) return z;
  return Zone();
}

std::string ElementObject::GetZoneName(DWORD zoneId) const {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  for (const Zone& z : m_zones)
    if (z.zone.id == zoneId) return TextFromField(z.name, sizeof(z.name));
  return std::string();
}

ElementObject::Zone ElementObject::GetZoneByName(const std::string& name, bool onlyInUse) const {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  for (const Zone& z : m_zones) {
    // Skipping before the name test lets a zone in use be found behind an unused one of the same
    // name.
    if (onlyInUse && z.isUse == 0) continue;
    if (TextFromField(z.name, sizeof(z.name)) == name) return z;
  }
  return Zone();
}

// The wide return type keeps -1 apart from a DWORD id such as 4294967295.
long long ElementObject::GetZoneId(const std::string& name, bool onlyInUse) const {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  for (const Zone& z : m_zones) {
    if (onlyInUse && z.isUse == 0) continue;
    if (TextFromField(z.name, sizeof(z.name)) == name) return z.zone.id;
  }
  return -1;
}

// Only the empty name is caught here; id 0 is left to SetChannel. Adding a known id again puts its
// colours back to the defaults.
void ElementObject::AddChannel(const Cmd::KestroEx::stChannel& channel) {
  std::string name = TextFromField(channel.name, sizeof(channel.name));
  if (name.empty()) return;
  Channel c;
  c.name = name;
  c.id = static_cast<int>(channel.id);
  c.backColor = ElementData::kDefaultBackColor;
  c.textColor = ElementData::kDefaultTextColor;
  m_data.SetChannel(c);
}
