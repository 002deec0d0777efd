/*
 * Lights a list of level lights for positions that fall inside an axis-aligned box. ApplyCommands
 * sets the bounds from a matrix and resolves light names to effects through the game-event
 * subscriptions. After that the events drive the box: a walk-on or walk-off message carries a
 * position, which is tested against the bounds before SwitchLights changes the lights, while the
 * two "All" events change the on bit without testing a position. Names are resolved once, when the
 * command is applied, so the effects must be subscribed and lit by then to be listed.
 */
#include "clightbox.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "baframe.h"
#include "balight.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwmath.h"
#include "fxbaselight.h"
#include "gameevents.h"
#include "lightbox.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateLightBox(const CCommandPacket &packet) { return new (std::nothrow) CLightBox(packet); }

const CEntityClassRegistration registration("CLightBox", CreateLightBox);

const char kSeparators[] = ";\n\f, ";

// Every live box, as the listener it is to the game events.
std::unordered_set<const CGameEventListener *> &LiveBoxes() {
    // Built on first use, so it is ready whichever static object asks for it first.
    static std::unordered_set<const CGameEventListener *> boxes;
    return boxes;
}

// The next name of a separated list, cut off in place (as strtok does), or
// null at the end; *cursor moves past it.
char *NextName(char **cursor) {
    // Leading separators are skipped, so runs of them give no empty names: "a;; b" yields "a" and
    // then "b".
    char *name = *cursor + std::strspn(*cursor, kSeparators);
    if (!*name) {
        *cursor = name;
        return nullptr;
    }
    // The cursor is worked out before the terminator is written. In the other order *end would
    // already be zero, and the scan would stop after the first name.
    char *end = name + std::strcspn(name, kSeparators);
    *cursor = *end ? end + 1 : end;
    *end = '\0';
    return name;
}

// The light effects subscribed to the named event whose light is on; with
// out, they are stored from out[0] on. Returns how many there are.
int FindNamedLights(const char *name, CFXBaseLight **out) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    int count = 0;
    GameEventIterator it;
    for (CGameEventListener *listener = FindFirstGameEventListener(&id, &it); listener;
         listener = FindNextGameEventListener(&it)) {
        CFXBaseLight *light = CFXBaseLight::FromListener(listener);
        // The cast helper gives null for listeners of other classes, which may share the event. A
        // light whose on bit is clear at this moment is left out as well.
        if (light && light->Light() && (light->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS)) {
            if (out) {
                out[count] = light;
            }
            ++count;
        }
    }
    return count;
}

// Splits a copy of text at the separators and finds the lights of each
// name; stores them into out when given. Returns the total count.
int ScanLightNames(const char *text, CFXBaseLight **out, int capacity) {
    // NextName writes terminators into the text, so it works on a private copy and the caller's
    // string stays intact.
    char *copy = MemCopyText(text);
    if (!copy) {
        return 0;
    }
    int total = 0;
    char *cursor = copy;
    for (char *name = NextName(&cursor); name; name = NextName(&cursor)) {
        // Counts before storing, so a name's lights go in together or not at all. With capacity 3
        // and two names of 2 lights each, the second would reach 4, so the scan stops with 2
        // stored. A name given twice is counted and stored twice.
        const int found = FindNamedLights(name, nullptr);
        if (out) {
            if (total + found > capacity) {
                break;
            }
            FindNamedLights(name, out + total);
        }
        total += found;
    }
    MemFree(copy);
    return total;
}

} // namespace

CLightBox *CLightBox::FromListener(CGameEventListener *listener) {
    // The pointer is only compared with the registered addresses before the downcast, so a
    // listener of another class is never treated as a box. The set holds the CGameEventListener
    // base address, which can differ from the address of the box itself.
    return listener && LiveBoxes().count(listener) ? static_cast<CLightBox *>(listener) : nullptr;
}

CLightBox::CLightBox(const CCommandPacket &packet) : clump_(CloneClumpFromPacket(packet, this)) {
    SubscribeGameEventByName(this, &msgOnId_, "LightBoxMsgOn");
    SubscribeGameEventByName(this, &msgOffId_, "LightBoxMsgOff");
    SubscribeGameEventByName(this, &offAllId_, "LightBoxOffAll");
    SubscribeGameEventByName(this, &onAllId_, "LightBoxOnAll");
    LiveBoxes().insert(static_cast<CGameEventListener *>(this));
}

CLightBox::~CLightBox() {
    LiveBoxes().erase(static_cast<CGameEventListener *>(this));
    // Frees only the array; the effects it points to are not owned by the box.
    MemFree(lights_);
    UnsubscribeGameEvent(this, &msgOnId_);
    UnsubscribeGameEvent(this, &msgOffId_);
    UnsubscribeGameEvent(this, &offAllId_);
    UnsubscribeGameEvent(this, &onAllId_);
    DestroyClump(clump_);
}

void CLightBox::ApplyCommands(const CCommandPacket &packet) {
    ApplySystemCommandsToClump(clump_, packet);
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        // The matrix is four rows of 16 bytes, of which the first three floats are read. Row 3,
        // column 1, for example, is at byte 48 + 4 = 52.
        if (entry.GetCommand() == SYSTEM_MATRIX && entry.GetDataSize() >= 64) {
            float rows[4][3];
            for (int row = 0; row < 4; ++row) {
                for (int c = 0; c < 3; ++c) {
                    rows[row][c] = RzLoadLEReal(entry.GetData() + 16 * row + 4 * c);
                }
            }
            SetBoundsFromMatrix(rows[0], rows[1], rows[2], rows[3]);
        }
    }
    static const CommandField<CLightBox> fields[] = {
        Int32Field(LIGHT_BOX_EXCLUSIVE, &CLightBox::exclusive_),
    };
    for (CCommandPacketReader r(packet, "CLightBox"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        // The light list needs a lookup by name, so it is handled apart from the plain fields in
        // the table.
        if (entry.GetCommand() == LIGHT_BOX_LIGHTS) {
            SetLights(entry.GetString());
        } else {
            ApplyCommandField(entry, fields, this);
        }
    }
}

void CLightBox::OnMessage(const CMessage *) {}

void CLightBox::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // The id members start at zero, so a zero id must not reach the comparisons, where it could
    // match one that was never filled in.
    if (id == 0) {
        return;
    }
    if (id == msgOnId_) {
        if (data) {
            OnWalkOn(static_cast<LightBoxWalk *>(data));
        }
    } else if (id == msgOffId_) {
        if (data) {
            OnWalkOff(static_cast<LightBoxWalk *>(data));
        }
    } else if (id == offAllId_ || id == onAllId_) {
        // Only the on bit changes here; the brightness and the boxSwitchedOn mark keep their
        // values.
        for (int i = 0; i < lightCount_; ++i) {
            RzLightSource *light = lights_[i] ? lights_[i]->Light() : nullptr;
            if (light) {
                light->object.object.flags = static_cast<RzUInt8>(id == onAllId_
                    ? light->object.object.flags | RZ_LIGHT_LIGHTS_ATOMICS
                    : light->object.object.flags & ~RZ_LIGHT_LIGHTS_ATOMICS);
            }
        }
    }
}

void CLightBox::SetLights(const char *text) {
    if (!text || !*text) {
        return;
    }
    // The first pass only counts, to size the array; the second fills it. Both run over the same
    // text, one right after the other.
    const int count = ScanLightNames(text, nullptr, 0);
    if (count == 0) {
        MemFree(lights_);
        lights_ = nullptr;
        lightCount_ = 0;
        return;
    }
    CFXBaseLight **list = static_cast<CFXBaseLight **>(MemAlloc(sizeof(CFXBaseLight *) * static_cast<std::size_t>(count)));
    if (!list) {
        // The old list stays in use when the allocation fails, since it is replaced only once the
        // new one is filled.
        return;
    }
    // A slot the second pass does not fill stays null, and the loops over the list skip null
    // entries.
    std::memset(list, 0, sizeof(CFXBaseLight *) * static_cast<std::size_t>(count));
    ScanLightNames(text, list, count);
    MemFree(lights_);
    lights_ = list;
    lightCount_ = count;
}

bool CLightBox::ContainsPoint(const float *p) const {
    // Until a matrix is applied both corners are zero, so the box contains just the origin.
    return p[0] >= min_[0] && p[0] <= max_[0] && p[1] >= min_[1] && p[1] <= max_[1] && p[2] >= min_[2] &&
           p[2] <= max_[2];
}

int CLightBox::OnWalkOn(LightBoxWalk *walk) {
    // The flag is tested before the bounds, so once an exclusive box has set it, the next box
    // asked returns 0 without lighting anything. The box that sets it still returns 1 itself.
    if (LightBoxExclusiveFlag()) {
        return 0;
    }
    if (!ContainsPoint(walk->position)) {
        return 1;
    }
    SwitchLights(true, walk->position);
    walk->box = this;
    if (exclusive_) {
        LightBoxSetExclusiveFlag();
    }
    return 1;
}

int CLightBox::OnWalkOff(LightBoxWalk *walk) {
    // The exclusive flag plays no part in switching off. The position must lie in this box again,
    // or its lights stay as they are.
    if (ContainsPoint(walk->position)) {
        SwitchLights(false, walk->position);
        walk->box = this;
    }
    return 1;
}

void CLightBox::SwitchLights(bool on, const float *position) {
    for (int i = 0; i < lightCount_; ++i) {
        RzLightSource *light = lights_[i] ? lights_[i]->Light() : nullptr;
        LightBoxLightData *data = GetLightBoxLightData(light);
        if (!light || !data) {
            continue;
        }
        // Switching off clears the bit and the mark but leaves the brightness, which is set afresh
        // at the next switch-on.
        if (!on) {
            light->object.object.flags &= static_cast<RzUInt8>(~RZ_LIGHT_LIGHTS_ATOMICS);
            data->boxSwitchedOn = 0;
            continue;
        }
        data->boxSwitchedOn = 1;
        light->object.object.flags |= RZ_LIGHT_LIGHTS_ATOMICS;
        // Full brightness is the default; only lights with falloff 1 replace it below.
        data->brightness = 1.0f;
        if (lights_[i]->Falloff() == 1) {
            const float r = light->radius;
            // Guards the division by the radius. A light with falloff 1 and no radius is still
            // switched on, but with brightness 0.
            if (r > 0.0f) {
                RzFrame *frame = RzLightSourceFrame(light);
                const RzAffineMatrix *m = frame ? RzFrameWorldMatrix(frame) : nullptr;
                const float dx = position[0] - (m ? m->pos.x : 0.0f);
                const float dy = position[1] - (m ? m->pos.y : 0.0f);
                const float dz = position[2] - (m ? m->pos.z : 0.0f);
                // Falls linearly from 1 at the light to 0 at its radius: with radius 10, a
                // distance of 4 gives 0.6, while 12 gives -0.2, which is clamped to 0.
                const float scale = 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / r;
                data->brightness = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
            } else {
                data->brightness = 0.0f;
            }
        }
    }
}

void CLightBox::SetBoundsFromMatrix(const float *right, const float *up, const float *at, const float *pos) {
    // Only the diagonal of the matrix counts, so the box stays axis-aligned. A right.x of 2 with
    // position x 10 gives a half extent of 100 and bounds from -90 to 110.
    const float half[3] = {50.0f * right[0], 50.0f * up[1], 50.0f * at[2]};
    for (int axis = 0; axis < 3; ++axis) {
        const float a = pos[axis] - half[axis];
        const float b = pos[axis] + half[axis];
        // A negative scale makes the half extent negative and swaps a and b; ordering them keeps
        // min_ at or below max_, which ContainsPoint relies on.
        min_[axis] = a < b ? a : b;
        max_[axis] = a < b ? b : a;
    }
}
