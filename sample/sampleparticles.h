// Particle effects of the demo level: the global particle texture, an
// emitter, a dust storm with its off-box, rain with lightning, two linked
// visibility boxes round a room with a managed emitter, a lens flare and a
// light glow.
#ifndef SAMPLEPARTICLES_H
#define SAMPLEPARTICLES_H

#include <cstdint>
#include <initializer_list>

#include "levelwriter.h"

namespace sample {

// The centre of the first visibility box, in the room right of the scene
// (the level's world gives the room a sector of its own); the second box
// stands 10 units behind it.
inline constexpr float kRoomCentre[3] = {-30.0f, 0.0f, 14.0f};

// Where the fountain of yellow sparks rises, in front of the blended panel.
inline constexpr float kSparksAt[3] = {3.0f, -1.0f, 12.0f};

// The dust storm: its centre left of the scene, past the floor's edge, in
// a box 4 wide, 3 high and 6 deep; its colour (0xRRGGBB), blended over what
// lies behind with an alpha that rises and falls over each particle's life;
// and the centre of the 10-unit box behind it that stops it while the
// viewer stands inside.
inline constexpr float kDustStormCentre[3] = {20.0f, -2.0f, 8.0f};
inline constexpr std::uint32_t kDustColour = 0xC0A070u;
inline constexpr float kDustOffBoxCentre[3] = {20.0f, 0.0f, 20.0f};

// The lens flare's light, high over the low wall's end beside the room, and
// its four elements: soft discs of the particles' texture, each of its own colour, at
// line positions t from the light (1) through the screen centre (0) to as
// far past it (-1).
inline constexpr float kFlareSource[3] = {-14.0f, 8.0f, 19.5f};
struct FlareLook {
    float t;
    float size;
    std::uint32_t colour;  // 0xRRGGBB
    std::int32_t maxAlpha;
    bool rotate;
};
inline constexpr FlareLook kFlareElements[4] = {{1.0f, 2.0f, 0xFFF0C0u, 255, false},
                                                {0.4f, 1.0f, 0x80C0FFu, 160, false},
                                                {-0.6f, 1.4f, 0xFF8040u, 200, true},
                                                {-1.0f, 1.2f, 0xC0FF80u, 200, false}};

// The light glow, above the wall's top.
inline constexpr float kGlowPosition[3] = {-10.0f, 5.0f, 19.5f};

// One key of a particle's life curve: its colour, size, gravity and drag
// from the time given (seconds of its life) on.
struct LifeKey {
    std::uint32_t rgba;  // 0xRRGGBBAA
    float time, size, gravity, drag;
};
// The 220-byte life-curve block of the emitters and explosions: six 36-byte
// keys (all channels set, the unused ones zero), then the key count.
Bytes LifeCurve(std::initializer_list<LifeKey> keys);

// Entities with ids firstId … firstId + 11.
void AddParticleEffects(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
