/*
 * Owns an engine light with a frame and a clump cloned from a packet, and changes them as further
 * packets arrive. ApplyCommands first passes the packet to the clump and the light's frame, then
 * handles the light's own commands one by one. The light may be null when it could not be created,
 * so the methods test it before use. Live objects are also kept in a set, by which FromListener
 * recognises them.
 */
#include "fxbaselight.h"

#include <unordered_set>

#include "baframe.h"
#include "balight.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "frameloop.h"
#include "gameevents.h"
#include "systemcommands.h"

namespace {

// The light kind of each kind index of level data (0: no light in a world).
const std::int32_t kKinds[6] = {0, RZ_LIGHT_DIRECTIONAL, RZ_LIGHT_AMBIENT, RZ_LIGHT_POINT, RZ_LIGHT_SPOT,
                                RZ_LIGHT_SOFT_SPOT};

// Every live light effect, as the listener it is to the game events.
std::unordered_set<const CGameEventListener *> &LiveLights() {
    // Built on first use, so it is ready even for a light created during static initialisation.
    static std::unordered_set<const CGameEventListener *> lights;
    return lights;
}
// The light flags of each scope index.
const RzUInt8 kScopeFlags[3] = {RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD, RZ_LIGHT_LIGHTS_ATOMICS,
                                RZ_LIGHT_LIGHTS_WORLD};

} // namespace

CFXBaseLight::CFXBaseLight(const CCommandPacket &packet) : clump_(CloneClumpFromPacket(packet, this)) {
    CreateLight();
    LiveLights().insert(this);
}

CFXBaseLight::~CFXBaseLight() {
    // Taken out first, so FromListener no longer answers for an object being torn down.
    LiveLights().erase(this);
    DestroyClump(clump_);
    DestroyLight(light_);
    UnsubscribeGameEvent(this, &eventId_);
}

void CFXBaseLight::OnGameEvent(const std::uint32_t *, void *) {}

CFXBaseLight *CFXBaseLight::FromListener(CGameEventListener *listener) {
    // The set looks up the address without reading through it; being in the set is what makes the
    // cast valid.
    return listener && LiveLights().count(listener) ? static_cast<CFXBaseLight *>(listener) : nullptr;
}

void CFXBaseLight::CreateLight() {
    RzLightSource *light = RzLightSourceNew(kind_);
    RzFrame *frame = light ? RzFrameNew() : nullptr;
    // Both parts must exist before the old light is dropped, so a failure leaves light_ as it was.
    if (!light || !frame) {
        if (light) {
            RzLightSourceDelete(light);
        }
        return;
    }
    DestroyLight(light_);
    light_ = light;
    RzLightSourceAttachFrame(light_, frame);
    RzLightSourceSetRadius(light_, 1000.0f);
    const RzLightColour white = {1.0f, 1.0f, 1.0f, 1.0f};
    RzLightSourceSetColour(light_, &white);
    light_->object.object.flags = RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD;
    // Without a main world the light stays outside until EnsureInWorld is called.
    if (kind_ != 0 && MainWorld) {
        RzBspWorldInsertLight(MainWorld, light_);
    }
}

void CFXBaseLight::SetKind(std::int32_t kind) {
    // Stored even without a light, so a later CreateLight uses it.
    kind_ = kind;
    if (!light_) {
        return;
    }
    RzBspWorld *world = RzLightSourceOwningWorld(light_);
    // Kind 0 only withdraws the light; the object stays and keeps its radius, colour and flags for
    // the next kind.
    if (kind == 0) {
        if (world) {
            RzBspWorldWithdrawLight(world, light_);
        }
        return;
    }
    // The kind is changed by replacing the object, so the settings and the frame are carried over
    // to the new one.
    RzLightSource *light = RzLightSourceNew(kind);
    if (!light) {
        return;
    }
    RzFrame *frame = RzLightSourceFrame(light_);
    RzLightSourceSetRadius(light, light_->radius);
    RzLightSourceSetColour(light, &light_->colour);
    light->object.object.flags = light_->object.object.flags;
    // The old light leaves its world and gives up the frame before it is deleted, as the frame
    // lives on under the new light.
    if (world) {
        RzBspWorldWithdrawLight(world, light_);
    }
    RzLightSourceAttachFrame(light_, nullptr);
    RzLightSourceDelete(light_);
    light_ = light;
    if (frame) {
        RzLightSourceAttachFrame(light_, frame);
    }
    // A light that was in no world, as after kind 0, is not inserted here; EnsureInWorld does
    // that.
    if (world) {
        RzBspWorldInsertLight(world, light_);
    }
}

void CFXBaseLight::EnsureInWorld() {
    // The owning world is checked so that repeated calls insert the light once.
    if (light_ && kind_ != 0 && !RzLightSourceOwningWorld(light_) && MainWorld) {
        RzBspWorldInsertLight(MainWorld, light_);
    }
}

void CFXBaseLight::ApplyCommands(const CCommandPacket &packet) {
    ApplySystemCommandsToClump(clump_, packet);
    if (light_) {
        ApplySystemCommandsMatrix(RzLightSourceFrame(light_), packet);
    }
    for (CCommandPacketReader r(packet, "CFXBaseLight"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t value = 0;
        float real = 0.0f;
        switch (e.GetCommand()) {
        case FX_LIGHT_KIND:
            if (e.GetInt32(&value)) {
                // Indexes 0 to 5 go through the table, so 3 becomes RZ_LIGHT_POINT; other values
                // are passed on unchanged as a kind.
                SetKind(value >= 0 && value < 6 ? kKinds[value] : value);
            }
            break;
        case FX_LIGHT_RADIUS:
            if (light_ && e.GetFloat(&real)) {
                RzLightSourceSetRadius(light_, real);
            }
            break;
        case FX_LIGHT_SCOPE:
            // Scope indexes above 2 have no flags: they are ignored.
            if (light_ && e.GetInt32(&value) && value >= 0 && value < 3) {
                light_->object.object.flags = kScopeFlags[value];
            }
            break;
        case FX_LIGHT_EVENT: ResubscribeGameEventByName(this, &eventId_, e.GetString()); break;
        case FX_LIGHT_FALLOFF: e.GetInt32(&falloff_); break;
        default: break;
        }
    }
}
