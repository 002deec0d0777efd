// The stages of a breakable object: one private clump copy per stage (whole,
// damaged, more damaged ...), of which one, the current stage, is shown.
#ifndef BUSTABLESTAGESET_H
#define BUSTABLESTAGESET_H

#include "renderextensions.h"

class CCommandPacket;
class ProxyClump;
class ShootableTarget;
struct RzAffineMatrix;
struct RzClumpModel;
struct RzNamedTexture;

// One stage: its clump (owned; in MainWorld only while shown) and the
// collision proxies read from its frames (owned; null when memory ran out).
struct BustableStage {
    RzClumpModel *clump;
    ProxyClump *proxies;
};

class BustableStageSet {
public:
    BustableStageSet() = default;
    ~BustableStageSet();
    BustableStageSet(const BustableStageSet &) = delete;
    BustableStageSet &operator=(const BustableStageSet &) = delete;

    // One stage per "CSystemCommands" attached resource of type
    // "rzID_CLUMP", in packet order, each a private copy. When a copy fails
    // the stages before it stay (the count is what was loaded) and no stage
    // is selected; otherwise stage 0 is selected (forced). False when
    // loading stopped early.
    bool Load(const CCommandPacket &packet);
    // The same from another set's clumps (a further private copy each).
    bool LoadCopies(const BustableStageSet &from);
    // Destroys every stage (their clumps leave the world).
    void Free();

    // Shows stage min(n, count − 1) in place of the current one, at the
    // current clump's world matrix (identity without one). Nothing when n
    // is already current and force is false, or when there are no stages.
    void Select(unsigned n, bool force);
    // The current stage's clump into / out of MainWorld.
    void ShowCurrent();
    void HideCurrent();
    // The current stage's clump takes the matrix (copied).
    void PlaceCurrent(const RzAffineMatrix *matrix);

    unsigned GetCount() const { return count_; }
    unsigned GetCurrentIndex() const { return current_; }
    RzClumpModel *GetCurrentClump() const { return currentClump_; }
    RzClumpModel *GetStageClump(unsigned i) const { return i < count_ ? stages_[i].clump : nullptr; }
    // The current stage's proxy clump; null without stages.
    ProxyClump *GetCurrentProxies() const { return current_ < count_ ? stages_[current_].proxies : nullptr; }
    // Bullet hits on every stage's proxies go to target (null = none).
    void SetOwner(ShootableTarget *target);
    // The light-box record every shown stage is lit with.
    CharacterLightRecord *LightRecord() { return &light_; }

private:
    bool Allocate(unsigned count);

    unsigned count_ = 0;
    unsigned current_ = 0;
    BustableStage *stages_ = nullptr;
    RzClumpModel *currentClump_ = nullptr;
    bool AddStage(RzClumpModel *copy);
    CharacterLightRecord light_ = {1.0f, nullptr};
    ShootableTarget *owner_ = nullptr;
};

#endif
