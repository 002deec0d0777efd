#include "samplecombat.h"

#include <initializer_list>

#include "plcore/bastream.h"

namespace sample {

namespace {

// A placement matrix with unit axes at the position.
Bytes PlacedMatrix(float x, float y, float z) {
    const float rows[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}};
    Bytes m(64, 0);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 3; ++k) {
            RzStoreLEReal(&m[static_cast<std::size_t>(16 * r + 4 * k)], rows[r][k]);
        }
    }
    return m;
}

void Put32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Key {
    std::uint32_t rgba;  // 0xRRGGBBAA
    float time, size, gravity, drag;
};

// The 220-byte life-curve block: six 36-byte keys (all channels) and the
// key count.
Bytes Curve(std::initializer_list<Key> keys) {
    Bytes b(220, 0);
    std::size_t k = 0;
    for (const Key &key : keys) {
        const std::size_t at = 36 * k++;
        Put32(b, at, 31);
        for (int c = 0; c < 4; ++c) Put32(b, at + 4 + 4 * static_cast<std::size_t>(c), (key.rgba >> (24 - 8 * c)) & 0xFF);
        RzStoreLEReal(&b[at + 20], key.time);
        RzStoreLEReal(&b[at + 24], key.size);
        RzStoreLEReal(&b[at + 28], key.gravity);
        RzStoreLEReal(&b[at + 32], key.drag);
    }
    Put32(b, 216, static_cast<std::uint32_t>(keys.size()));
    return b;
}

} // namespace

void AddCombat(LevelWriter &level, std::int32_t id) {
    // The global fire-rate factor 1; bullets of weapon 0 at 600 and of
    // weapon 1 at 800 units per second.
    level.CreateEntity(
        PacketWriter().Class("weapons").Id(id).Class("weapons").Float(0, 1.0f).Float(6, 60.0f).Float(41, 80.0f).Finish());
    // Tracer head and tail colours and the muzzle-flash colour (ARGB).
    level.CreateEntity(PacketWriter()
                           .Class("BulletTweak")
                           .Id(id + 1)
                           .Class("BulletTweak")
                           .Int(0, static_cast<std::int32_t>(0xFFFFF0A0u))
                           .Int(1, static_cast<std::int32_t>(0x40FF8000u))
                           .Int(2, static_cast<std::int32_t>(0xFFFFE0C0u))
                           .Finish());
    // An explosion before the camera every 181 ticks: a grey smoke burst,
    // an additive fire burst, an orange flash lighting the scene and a light
    // shake with no pad rumble.
    const Bytes smoke = Curve({{0x80808080u, 0.0f, 1.0f, -0.002f, 0.96f}, {0x40404000u, 1.5f, 4.0f, -0.002f, 0.96f}});
    const Bytes fire = Curve({{0xFFE080FFu, 0.0f, 1.5f, 0.0f, 0.9f}, {0xFF200000u, 0.6f, 0.5f, 0.0f, 0.9f}});
    level.CreateEntity(PacketWriter()
                           .Class("Explode")
                           .Id(id + 2)
                           .Class("CSystemCommands")
                           .Raw(1, PlacedMatrix(-3.0f, -1.0f, 16.0f))
                           .Class("Explode")
                           .Int(1, 1)
                           .Float(2, 40.0f)
                           .Float(3, 6.0f)
                           .Float(4, 60.0f)
                           .Raw(5, smoke)
                           .Float(6, 60.0f)
                           .Float(7, 12.0f)
                           .Float(10, 180.0f)
                           .Raw(11, fire)
                           .Float(8, 0.5f)
                           .Float(9, 0.05f)
                           .Int(12, 0)
                           .Float(15, 0.5f)
                           .Float(16, 0.1f)
                           .Float(17, 0.5f)
                           .Float(18, 0.2f)
                           .Float(19, 2.0f)
                           .Int(21, 0xFFA040)
                           .Float(22, 3.0f)
                           .Float(23, 1.0f)
                           .Float(24, 0.5f)
                           .Int(25, 0)
                           .Float(26, 0.0f)
                           .Finish());
}

} // namespace sample
