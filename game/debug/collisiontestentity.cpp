/*
 * Creates and owns a model, keeps an event subscription for the object's lifetime, and hands the
 * entries of one command section to the derived class.
 */
#include "collisiontestentity.h"

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "gameevents.h"
#include "systemcommands.h"

CollisionTestEntity::CollisionTestEntity(const CCommandPacket &packet, const char *section) : section_(section) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    // The id must be filled in before subscribing; the destructor unsubscribes with the same one.
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

CollisionTestEntity::~CollisionTestEntity() {
    UnsubscribeGameEvent(this, &runTick_);
    DestroyClump(clump_);
    clump_ = nullptr;
}

void CollisionTestEntity::ApplyCommands(const CCommandPacket &packet) {
    ApplySystemCommandsToClump(clump_, packet);
    for (CCommandPacketReader r(packet, section_); !r.AtEnd(); r.Next()) {
        // Virtual, and so reached only from here, not from the constructor, where the derived part
        // does not exist yet.
        StoreCommand(r.GetEntry());
    }
}

void CollisionTestEntity::OnGameEvent(const std::uint32_t *, void *) {}

void SegmentTestSettings::Store(const CCommandEntry &entry) {
    const std::uint32_t command = entry.GetCommand();
    std::int32_t flag = 0;
    if (command == SEGMENT_TEST_LENGTH) {
        entry.GetFloat(&length);
    } else if (command >= SEGMENT_TEST_FIRST_FLAG && command <= SEGMENT_TEST_LAST_FLAG && entry.GetInt32(&flag)) {
        // Commands 1 to 6 go to flags[0] to flags[5]; a value of -3 is stored as 1.
        flags[command - SEGMENT_TEST_FIRST_FLAG] = flag != 0 ? 1 : 0;
    }
}
