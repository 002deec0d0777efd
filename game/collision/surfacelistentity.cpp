// "SurfaceList": the level entity that tunes the eleven surface types, each
// through its own block of commands.
#include <new>

#include "argbcolour.h"
#include "commandhandler.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "surfacelist.h"

namespace {

// The "SurfaceList" section: a block of twelve commands per surface type,
// type t's from SURFACE_LIST_BLOCK × t on (a type above 10 addresses type
// 0), its entries in this order. The sound entries carry comma-separated
// sound names for one of the type's sound lists.
enum SurfaceListCommand : std::uint32_t {
    SURFACE_LIST_COLOUR = 0,  // 0xAARRGGBB
    SURFACE_LIST_FRICTION = 1,
    SURFACE_LIST_BOUNCE = 2,
    SURFACE_LIST_BULLET_SOUNDS = 3,  // list 1
    SURFACE_LIST_PUFF = 4,
    SURFACE_LIST_SPARKS = 5,
    SURFACE_LIST_HOLE = 6,
    SURFACE_LIST_SOUNDS_2 = 7,  // list 2
    SURFACE_LIST_SOUNDS_3 = 8,  // list 3
    SURFACE_LIST_FOOTSTEP_SOUNDS = 9,  // list 4
    SURFACE_LIST_STEP_EFFECT = 10,
    SURFACE_LIST_EVENT = 11,
    SURFACE_LIST_BLOCK = 12,
};

class SurfaceListEntity : public CCommandHandler {
public:
    SurfaceListEntity() { SurfaceList::InitNames(); }
    ~SurfaceListEntity() override { SurfaceList::ClearSounds(); }

    void ApplyCommands(const CCommandPacket &packet) override {
        for (CCommandPacketReader reader(packet, "SurfaceList"); !reader.AtEnd(); reader.Next()) {
            Apply(reader.GetEntry());
        }
    }

private:
    static void Apply(const CCommandEntry &entry) {
        const std::uint32_t command = entry.GetCommand();
        SurfaceType *type = SurfaceList::GetType(command / SURFACE_LIST_BLOCK);
        std::uint32_t word = 0;
        float value = 0.0f;
        const char *text = entry.GetString();
        switch (command % SURFACE_LIST_BLOCK) {
        case SURFACE_LIST_COLOUR:
            if (entry.GetUInt32(&word)) {
                ArgbToRgba(word, type->colour);
            }
            break;
        case SURFACE_LIST_FRICTION:
            if (entry.GetFloat(&value)) {
                type->friction = value;
            }
            break;
        case SURFACE_LIST_BOUNCE:
            if (entry.GetFloat(&value)) {
                type->bounce = value;
            }
            break;
        case SURFACE_LIST_BULLET_SOUNDS: type->sounds[1].Parse(text, 1); break;
        case SURFACE_LIST_PUFF:
            if (entry.GetUInt32(&word)) {
                type->puff = word != 0;
            }
            break;
        case SURFACE_LIST_SPARKS:
            if (entry.GetUInt32(&word)) {
                type->sparks = word != 0;
            }
            break;
        case SURFACE_LIST_HOLE:
            if (entry.GetUInt32(&word)) {
                type->hole = word != 0;
            }
            break;
        case SURFACE_LIST_SOUNDS_2: type->sounds[2].Parse(text, 1); break;
        case SURFACE_LIST_SOUNDS_3: type->sounds[3].Parse(text, 1); break;
        case SURFACE_LIST_FOOTSTEP_SOUNDS: type->sounds[4].Parse(text, 1); break;
        case SURFACE_LIST_STEP_EFFECT:
            if (entry.GetUInt32(&word)) {
                type->stepEffect = static_cast<std::int32_t>(word);
            }
            break;
        case SURFACE_LIST_EVENT: GameEventIdFromName(&type->eventId, text); break;
        }
    }
};

// The factory applies the packet once the list exists.
CCommandHandler *CreateSurfaceList(const CCommandPacket &) { return new (std::nothrow) SurfaceListEntity(); }

const CEntityClassRegistration registration("SurfaceList", CreateSurfaceList);

} // namespace
