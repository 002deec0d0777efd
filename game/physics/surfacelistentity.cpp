// "SurfaceList": the level entity that tunes the eleven surface types.
// Commands are numbered type × 12 + field; a type above 10 addresses type 0.
#include <new>

#include "commandhandler.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "surfacelist.h"

namespace {

// Has no data members: commands write straight into the shared SurfaceList table, so two such
// entities would tune the same types. Fields a packet doesn't name keep their values.
class SurfaceListEntity : public CCommandHandler {
public:
    explicit SurfaceListEntity(const CCommandPacket &packet) {
        SurfaceList::InitNames();
        ApplyCommands(packet);
    }
    ~SurfaceListEntity() override { SurfaceList::ClearSounds(); }

    void ApplyCommands(const CCommandPacket &packet) override {
        for (CCommandPacketReader reader(packet, "SurfaceList"); !reader.AtEnd(); reader.Next()) {
            Apply(reader.GetEntry());
        }
    }

private:
    static void Apply(const CCommandEntry &entry) {
        const std::uint32_t command = entry.GetCommand();
        // Command 29 addresses type 2 (29 / 12) and field 5 (29 % 12), its sparks flag.
        SurfaceType *type = SurfaceList::GetType(command / 12);
        std::uint32_t word = 0;
        float value = 0.0f;
        const char *text = entry.GetString();
        switch (command % 12) {
        case 0:
            if (entry.GetUInt32(&word)) {
                // The top byte of the word is stored last: 0x80FF4020 becomes 0xFF, 0x40, 0x20,
                // 0x80. A word that can't be read leaves the colour as it was.
                type->colour[0] = static_cast<std::uint8_t>(word >> 16);
                type->colour[1] = static_cast<std::uint8_t>(word >> 8);
                type->colour[2] = static_cast<std::uint8_t>(word);
                type->colour[3] = static_cast<std::uint8_t>(word >> 24);
            }
            break;
        case 1:
            if (entry.GetFloat(&value)) {
                type->friction = value;
            }
            break;
        case 2:
            if (entry.GetFloat(&value)) {
                type->bounce = value;
            }
            break;
        // Fields 3, 7, 8 and 9 fill sound slots 1 to 4; no command here sets slot 0.
        case 3: type->sounds[1].Parse(text, 1); break;
        case 4:
            if (entry.GetUInt32(&word)) {
                type->puff = word != 0;
            }
            break;
        case 5:
            if (entry.GetUInt32(&word)) {
                type->sparks = word != 0;
            }
            break;
        case 6:
            if (entry.GetUInt32(&word)) {
                type->hole = word != 0;
            }
            break;
        case 7: type->sounds[2].Parse(text, 1); break;
        case 8: type->sounds[3].Parse(text, 1); break;
        case 9: type->sounds[4].Parse(text, 1); break;
        case 10:
            if (entry.GetUInt32(&word)) {
                type->stepEffect = static_cast<std::int32_t>(word);
            }
            break;
        // A remainder of 12 that isn't 0 to 10 can only be 11, so this branch is field 11.
        default: GameEventIdFromName(&type->eventId, text); break;
        }
    }
};

CCommandHandler *CreateSurfaceList(const CCommandPacket &packet) {
    // When memory runs out this returns nullptr instead of throwing, and the constructor isn't
    // run.
    return new (std::nothrow) SurfaceListEntity(packet);
}

// A namespace-scope object: its constructor hands over the name and the creator during static
// initialisation, without a call from elsewhere.
const CEntityClassRegistration registration("SurfaceList", CreateSurfaceList);

} // namespace
