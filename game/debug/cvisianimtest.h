// "CVisiAnimTest": plays the one animation attached to its model together
// with the attached ".AVF" visibility track, every tick.
#ifndef CVISIANIMTEST_H
#define CVISIANIMTEST_H

#include <cstdint>

#include "animvisibilitytrackset.h"
#include "commandhandler.h"
#include "gameeventlistener.h"

struct RzClumpModel;
struct RzpHAnimSkeleton;
struct RztAnimClip;

class CVisiAnimTest : public CCommandHandler, public CGameEventListener {
public:
    // Without an attached animation or a skeleton in the model it only
    // holds the model and does nothing on ticks.
    explicit CVisiAnimTest(const CCommandPacket &packet);
    ~CVisiAnimTest() override;
    // "RunTick": advance, show/hide by the track, pose.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    RzClumpModel *GetClump() const { return clump_; }
    RzpHAnimSkeleton *GetSkeleton() const { return skeleton_; }

private:
    RzClumpModel *clump_ = nullptr;
    RzpHAnimSkeleton *skeleton_ = nullptr;
    RztAnimClip *animation_ = nullptr;
    AnimVisibilityTrackSet tracks_ = {0, nullptr};
    std::uint32_t runTick_ = 0;
};

#endif
