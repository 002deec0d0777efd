// "LocatorTest": walks the ".crc32name" locator frames of its model every
// tick, bringing their world matrices up to date.
#ifndef LOCATORTEST_H
#define LOCATORTEST_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

struct RzClumpModel;

class LocatorTest : public CCommandHandler, public CGameEventListener {
public:
    explicit LocatorTest(const CCommandPacket &packet);
    ~LocatorTest() override;
    // "CSystemCommands" again; the "LocatorTest" section has no effect.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    RzClumpModel *GetClump() const { return clump_; }
    // Locator frames seen by the last tick.
    int GetLocatorCount() const { return locators_; }

private:
    RzClumpModel *clump_ = nullptr;
    std::uint32_t runTick_ = 0;
    int locators_ = 0;
};

// Brings the world matrix of every frame with a ".crc32name" up to date,
// depth first from the root; answers how many there are.
int ClumpListCrcNames(RzClumpModel *clump);

#endif
