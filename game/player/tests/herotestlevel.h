// The hero tests' level: the generated hero read from a level stream of its
// own, and a test's weapon taken back from the hero before the test deletes
// it (the hero deletes the weapons it still holds).
#ifndef HEROTESTLEVEL_H
#define HEROTESTLEVEL_H

#include <cstdint>
#include <vector>

#include "commandhandler.h"
#include "cweapon.h"
#include "hero.h"
#include "heroservices.h"
#include "plcore/bastream.h"
#include "samplehero.h"
#include "streamchunkhandler.h"

namespace herotest {

// Reads the bytes as a level stream; the entity of that id, or null.
inline CCommandHandler *ReadLevelBytes(std::vector<std::uint8_t> &bytes, std::int32_t id) {
    RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return nullptr;
    }
    ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
    RzByteStreamClose(stream, nullptr);
    return FindEntityByInstanceId(id);
}

// The generated hero with that id standing at start, or null.
inline hero *ReadSampleHero(std::int32_t id, const float (&start)[3]) {
    sample::LevelWriter level;
    if (!sample::AddHero(level, id, start)) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes = level.Get();
    return static_cast<hero *>(ReadLevelBytes(bytes, id));
}

// The hero, if any, lets go of the weapon in its slots and its hand.
inline void TakeWeaponFromHero(CWeapon *weapon) {
    if (!TheHero) {
        return;
    }
    for (HeroWeaponSlot &slot : TheHero->weapons.slots) {
        if (slot.weapon == weapon) {
            slot.weapon = nullptr;
        }
    }
    if (TheHero->weapons.held == weapon) {
        TheHero->weapons.held = nullptr;
    }
}

} // namespace herotest

#endif
