// The stages of a breakable object: one private clump copy per stage (whole,
// damaged, more damaged ...), of which one, the current stage, is shown.
#ifndef BUSTABLESTAGESET_H
#define BUSTABLESTAGESET_H

#include "renderextensions.h"

class CCommandPacket;
struct RzAffineMatrix;
struct RzClumpModel;
struct RzNamedTexture;

// One stage: its clump (owned; in MainWorld only while shown).
struct BustableStage {
    RzClumpModel *clump;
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
    // The light-box record every shown stage is lit with.
    CharacterLightRecord *LightRecord() { return &light_; }

private:
    bool Allocate(unsigned count);

    unsigned count_ = 0;
    unsigned current_ = 0;
    BustableStage *stages_ = nullptr;
    RzClumpModel *currentClump_ = nullptr;
    CharacterLightRecord light_ = {1.0f, nullptr};
};

#endif
