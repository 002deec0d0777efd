#include "sampleparticles.h"

#include <initializer_list>

#include "plcore/bastream.h"

namespace sample {

namespace {

// The particles' texture: a white disc fading to its edge.
const char *const kSoftDisc = "nozzleflash_in";

} // namespace

Bytes LifeCurve(std::initializer_list<LifeKey> keys) {
    const std::uint32_t kAllChannels = 31;
    Bytes b(220, 0);
    std::size_t k = 0;
    for (const LifeKey &key : keys) {
        const std::size_t at = 36 * k++;
        RzStoreLE32(&b[at], kAllChannels);
        for (std::size_t c = 0; c < 4; ++c) {
            RzStoreLE32(&b[at + 4 + 4 * c], (key.rgba >> (24 - 8 * c)) & 0xFF);
        }
        RzStoreLEReal(&b[at + 20], key.time);
        RzStoreLEReal(&b[at + 24], key.size);
        RzStoreLEReal(&b[at + 28], key.gravity);
        RzStoreLEReal(&b[at + 32], key.drag);
    }
    RzStoreLE32(&b[216], static_cast<std::uint32_t>(keys.size()));
    return b;
}

void AddParticleEffects(LevelWriter &level, std::int32_t id) {
    level.CreateEntity(PacketWriter().Class("ParticleManager").Id(id).Class("ParticleManager").Int(0, 0xFFFFFF).Finish());
    // A fountain of additive sparks in front of the blended panel: yellow, shrinking and
    // fading over half a second; each spark starts a unit and a half across,
    // a spark the hero sees from his height.
    const Bytes sparks =
        LifeCurve({{0xFFE060FFu, 0.0f, 1.5f, 0.002f, 0.98f}, {0xFF400000u, 0.5f, 0.25f, 0.002f, 0.98f}});
    level.CreateEntity(PacketWriter()
                           .Class("BasicEmitter")
                           .Id(id + 1)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kSparksAt))
                           .Class("BasicEmitter")
                           .Float(5, 60.0f)
                           .Float(6, 6.0f)
                           .Float(7, 20.0f)
                           .Int(14, 1)
                           .Raw(15, sparks)
                           .Int(22, 0)  // not managed by the boxes
                           .Int(2, 1)
                           .Finish());
    // Dust left of the scene in its own camera-facing group, clear of the
    // other areas' bodies: tan, blended by its alpha, which rises and falls
    // again over a particle's two-second life, and grows from one unit and
    // a quarter to two and a half.
    const Bytes dust = LifeCurve({{kDustColour << 8, 0.0f, 1.25f, 0.0f, 1.0f},
                                  {kDustColour << 8 | 0xA0u, 1.0f, 1.85f, 0.0f, 1.0f},
                                  {kDustColour << 8, 2.0f, 2.5f, 0.0f, 1.0f}});
    level.CreateEntity(PacketWriter()
                           .Class("CDustStorm")
                           .Id(id + 2)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kDustStormCentre))
                           .Class("CDustStorm")
                           .Float(8, 4.0f)
                           .Float(10, 6.0f)
                           .Float(12, 3.0f)
                           .Float(14, 1.0f)
                           .Float(16, 1.0f)
                           .Float(18, 2.0f)
                           .Int(26, 300)
                           .Int(28, 4)  // source alpha
                           .Int(29, 5)  // inverse source alpha
                           .Raw(50, dust)
                           .Float(46, 40.0f)
                           .Int(36, 0)
                           .Int(32, 1)
                           .Int(2, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CDustStormOffBox")
                           .Id(id + 3)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placement(kDustOffBoxCentre, 0.1f))
                           .Class("CDustStormOffBox")
                           .Int(0, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CRain")
                           .Id(id + 4)
                           .Class("CRain")
                           .Int(26, static_cast<std::int32_t>(0xFFC0C8FFu))
                           .Float(27, 0.1f)
                           .Float(28, 0.4f)
                           .Float(29, 3.0f)
                           .Float(30, 0.5f)
                           .Float(3, 1.0f)
                           .Float(5, 6.0f)
                           .Float(7, 4.0f)
                           .Int(9, 0xC0D0FF)
                           .Int(10, 160)
                           .Finish());
    // Two linked boxes round the room beside the scene, one behind the
    // other, and a managed emitter inside the first: it runs only while the
    // viewer is in either box.
    const float roomX = kRoomCentre[0], roomY = kRoomCentre[1], roomZ = kRoomCentre[2];
    level.CreateEntity(PacketWriter()
                           .Class("CVisBox")
                           .Id(id + 5)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placement(roomX, roomY, roomZ, 0.1f))
                           .Class("CVisBox")
                           .Text(0, "RoomA")
                           .Text(1, "RoomB")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CVisBox")
                           .Id(id + 6)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placement(roomX, roomY, roomZ + 10.0f, 0.1f))
                           .Class("CVisBox")
                           .Text(0, "RoomB")
                           .Text(1, "RoomA")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("BasicEmitter")
                           .Id(id + 7)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(roomX, roomY - 1.0f, roomZ))
                           .Class("BasicEmitter")
                           .Float(5, 30.0f)
                           .Float(6, 3.0f)
                           .Raw(15, sparks)
                           .Float(24, 0.5f)
                           .Float(25, 0.5f)
                           .Float(26, 0.5f)
                           .Int(2, 1)
                           .Finish());
    // The flare, six commands an element; its light stands clear of the
    // bodies before the wall, so that nothing hides it.
    PacketWriter flare;
    flare.Class("LensFlare")
        .Id(id + 8)
        .Class("CSystemCommands")
        .Raw(1, Placement(kFlareSource))
        .Class("LensFlare");
    std::uint32_t command = 0;
    for (const FlareLook &e : kFlareElements) {
        flare.Text(command, kSoftDisc)
            .Float(command + 1, e.t)
            .Float(command + 2, e.size)
            .Int(command + 3, static_cast<std::int32_t>(e.colour))
            .Int(command + 4, e.rotate ? 1 : 0)
            .Int(command + 5, e.maxAlpha);
        command += 6;
    }
    level.CreateEntity(flare.Finish());
    // A warm glow above the wall's top: one soft disc, brightest seen
    // straight on.
    level.CreateEntity(PacketWriter()
                           .Class("LightGlow")
                           .Id(id + 9)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kGlowPosition))
                           .Class("LightGlow")
                           .Int(3, 1)
                           .Text(4, kSoftDisc)
                           .Raw(5, Floats({1.0f, 0.0f}))
                           .Int(6, 0xFFE0A0)
                           .Int(8, 220)
                           .Finish());
}

} // namespace sample
