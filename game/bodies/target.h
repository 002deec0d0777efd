// "Target": a pop-up shooting target. A breakable that level events raise
// by its rise height and lower again; switching off, it first sinks to its
// base; a reset event stands it up whole.
#ifndef TARGET_H
#define TARGET_H

#include "bustable.h"
#include "herotargeting.h"

// The hero's aiming ray, lengthened by 0.5 past its end, against the
// proxies: both result words 1 on a hit. Nothing without proxies.
void TestHeroAimingRay(ProxyClump *proxies, HeroTargetingRecord *record);

// The "Target" section, read after the breakable's.
enum TargetCommand : std::uint32_t {
    TARGET_RISE_HEIGHT = 0,  // × 10
    TARGET_RISE_TIME = 1,    // seconds for the full height
    TARGET_RAISE_EVENT = 2,
    TARGET_LOWER_EVENT = 3,
    TARGET_RESET_EVENT = 4,
    TARGET_HERO_TARGETING = 5,  // non-zero: answers "iMsgHeroTargeting"
};

class Target : public Bustable {
public:
    explicit Target(const CCommandPacket &packet);
    ~Target() override;

    // The breakable's commands; "CSystemCommands" 1 also sets the base
    // position; then the "Target" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    // The deactivate event lowers it (it switches off once down); "RunTick"
    // moves it; the raise, lower and reset events; the rest as a breakable.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The aiming ray, lengthened by 0.5 past its end, against the shown
    // stage's proxies: both result words 1 on a hit. Nothing while switched
    // off or without proxies.
    void TestAimingRay(HeroTargetingRecord *record);

    // Offset 0, direction 0, damage 0, active, then the breakable's reset.
    void ResetTarget();

    float GetOffset() const { return offset_; }
    float GetDirection() const { return direction_; }
    bool IsSinking() const { return sinking_ != 0; }

private:
    float riseHeight_ = 0.0f;
    float direction_ = 0.0f;
    float riseTime_ = 1.0f;
    Vector3 basePosition_ = {0.0f, 0.0f, 0.0f};
    float offset_ = 0.0f;
    std::uint32_t raiseEvent_ = 0;
    std::uint32_t lowerEvent_ = 0;
    std::uint32_t resetEvent_ = 0;
    std::int32_t sinking_ = 0;
    std::uint32_t runTick_ = 0;
};

#endif
