// Base of the inert collision test entities ("LightSaber", "SegmentTester",
// "AABBTest", "BSphereTest"): a model made from the packet, a "RunTick"
// subscription that does nothing, and one command section whose values are
// only stored.
#ifndef COLLISIONTESTENTITY_H
#define COLLISIONTESTENTITY_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

class CCommandEntry;
struct RzClumpModel;

class CollisionTestEntity : public CCommandHandler, public CGameEventListener {
public:
    // section: the class's own command section; it must live for the run.
    CollisionTestEntity(const CCommandPacket &packet, const char *section);
    ~CollisionTestEntity() override;
    // "CSystemCommands" on the model, then each entry of the own section to
    // StoreCommand.
    void ApplyCommands(const CCommandPacket &packet) override;
    // "RunTick": nothing.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    RzClumpModel *GetClump() const { return clump_; }

protected:
    virtual void StoreCommand(const CCommandEntry &entry) = 0;

private:
    const char *section_;
    RzClumpModel *clump_ = nullptr;
    std::uint32_t runTick_ = 0;
};

// The section of the segment testers ("LightSaber", "SegmentTester"): the
// segment's length and six on/off flags.
enum SegmentTestCommand : std::uint32_t {
    SEGMENT_TEST_LENGTH = 0,
    SEGMENT_TEST_FIRST_FLAG = 1,
    SEGMENT_TEST_LAST_FLAG = 6,
};

// The settings of the segment testers, only stored (flags as 0 or 1).
struct SegmentTestSettings {
    float length = 0.0f;
    int flags[SEGMENT_TEST_LAST_FLAG - SEGMENT_TEST_FIRST_FLAG + 1] = {};
    void Store(const CCommandEntry &entry);
};

// "LightSaber" and "SegmentTester": the segment settings of their section.
class SegmentTestEntity : public CollisionTestEntity {
public:
    SegmentTestEntity(const CCommandPacket &packet, const char *section) : CollisionTestEntity(packet, section) {}
    const SegmentTestSettings &GetSettings() const { return settings_; }

protected:
    void StoreCommand(const CCommandEntry &entry) override { settings_.Store(entry); }

private:
    SegmentTestSettings settings_;
};

#endif
