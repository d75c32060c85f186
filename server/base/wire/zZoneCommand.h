// GameZone_t: a zone of one game, readable as one 32-bit id or as zone/game.
// Plain data: any thread.
#pragma once

#include <type_traits>

#include "zType.h"

#pragma pack(push, 1)

struct GameZone_t {
  union {
    DWORD id;  // game * 65536 + zone
    struct {
      WORD zone;  // low half
      WORD game;  // high half
    };
  };

  GameZone_t() : id(0) {}
  explicit GameZone_t(DWORD i) : id(i) {}
  GameZone_t(WORD g, WORD z) : zone(z), game(g) {}
  // Copying copies the whole 32 bits (id). Defaulted, so that every command
  // holding a zone stays trivially copyable and may be memcpy'd.
  GameZone_t(const GameZone_t&) = default;
  GameZone_t& operator=(const GameZone_t&) = default;
  bool operator==(const GameZone_t& o) const { return id == o.id; }
  bool operator!=(const GameZone_t& o) const { return id != o.id; }
  bool operator<(const GameZone_t& o) const { return id < o.id; }
};

#pragma pack(pop)

static_assert(sizeof(GameZone_t) == 4, "GameZone_t is 4 bytes");
static_assert(std::is_trivially_copyable<GameZone_t>::value, "GameZone_t is copied bytewise");
