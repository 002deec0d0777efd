/*
 * Keeps a breakable object's stages as private clump copies, each paired with proxies built from
 * it, and swaps which one stands in the world. Loading counts first, allocates one block, fills it
 * through AddStage and ends with a forced Select. The current stage is held twice, as an index
 * that leads to its proxies and as a clump pointer, so both have to change together. Select
 * therefore hides the old stage before the switch, and shows and places the new one after it.
 */
#include "bustablestageset.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "fysxcollider.h"
#include "proxyclump.h"
#include "resourcelist.h"
#include "systemcommands.h"

namespace {

// data is written as soon as the command matches, even when the type then fails, so callers may
// use it only after a true result.
bool IsClumpResource(const CCommandEntry &entry, void **data) {
    if (entry.GetCommand() != SYSTEM_ATTACH_RESOURCE) {
        return false;
    }
    const char *type = nullptr;
    *data = FindResourceById(entry.GetString(), &type, nullptr, nullptr);
    return *data && type && std::strcmp(type, "rzID_CLUMP") == 0;
}

// A private copy with a frame of its own; null when memory ran out.
RzClumpModel *CopyStageClump(RzClumpModel *source) {
    RzClumpModel *copy = RzClumpModelCopy(source);
    if (copy && !RzClumpModelFrame(copy)) {
        RzFrame *frame = RzFrameNew();
        if (!frame) {
            // No one else holds the copy yet, so it has to be deleted here.
            RzClumpModelDelete(copy);
            return nullptr;
        }
        RzClumpModelSetFrame(copy, frame);
    }
    return copy;
}

} // namespace

BustableStageSet::~BustableStageSet() { Free(); }

bool BustableStageSet::Allocate(unsigned count) {
    Free();
    if (count == 0) {
        return true;
    }
    stages_ = static_cast<BustableStage *>(MemAlloc(sizeof(BustableStage) * count));
    if (!stages_) {
        return false;
    }
    // count_ stays 0 here and grows in AddStage, so Free visits only stages that were filled.
    std::memset(stages_, 0, sizeof(BustableStage) * count);
    return true;
}

bool BustableStageSet::Load(const CCommandPacket &packet) {
    unsigned wanted = 0;
    void *data = nullptr;
    // The first pass only counts, because the block cannot grow later: two clump resources among
    // five entries give wanted = 2.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        wanted += IsClumpResource(r.GetEntry(), &data) ? 1 : 0;
    }
    if (!Allocate(wanted)) {
        return false;
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd() && count_ < wanted; r.Next()) {
        if (!IsClumpResource(r.GetEntry(), &data)) {
            continue;
        }
        RzClumpModel *copy = CopyStageClump(static_cast<RzClumpModel *>(data));
        if (!copy) {
            return false;
        }
        if (!AddStage(copy)) {
            return false;
        }
    }
    Select(0, true);
    return true;
}

bool BustableStageSet::AddStage(RzClumpModel *copy) {
    // count_ rises before anything can fail, so a stage left without proxies still has its clump
    // destroyed by Free.
    BustableStage &stage = stages_[count_++];
    stage.clump = copy;
    // A clump without proxy strings keeps an empty proxy clump: it is never
    // switched on and answers no bullet.
    stage.proxies = new (std::nothrow) ProxyClump();
    if (!stage.proxies) {
        return false;
    }
    stage.proxies->Build(copy, nullptr);
    stage.proxies->UpdateBounds();
    stage.proxies->forwardTarget = owner_;
    // In the quadtree from the start, so that bullets find it once shown.
    FysxMakeProxyClumpStatic(stage.proxies);
    return true;
}

// Works before or after loading: existing proxies are redirected here, and AddStage gives owner_
// to later ones.
void BustableStageSet::SetOwner(ShootableTarget *target) {
    owner_ = target;
    for (unsigned i = 0; i < count_; ++i) {
        if (stages_[i].proxies) {
            stages_[i].proxies->forwardTarget = target;
        }
    }
}

// from has to be a different set, since Allocate frees this set's stages before any is copied.
bool BustableStageSet::LoadCopies(const BustableStageSet &from) {
    if (!Allocate(from.count_)) {
        return false;
    }
    for (unsigned i = 0; i < from.count_; ++i) {
        RzClumpModel *copy = CopyStageClump(from.stages_[i].clump);
        if (!copy) {
            return false;
        }
        if (!AddStage(copy)) {
            return false;
        }
    }
    Select(0, true);
    return true;
}

void BustableStageSet::Free() {
    for (unsigned i = count_; i-- > 0;) {
        // The proxies go before the clump they were built from.
        delete stages_[i].proxies;
        RzClumpModel *clump = stages_[i].clump;
        if (clump) {
            if (RzBspWorld *world = RzClumpModelOwningWorld(clump)) {
                RzBspWorldWithdrawClump(world, clump);
            }
            DestroyClump(clump);
        }
    }
    MemFree(stages_);
    stages_ = nullptr;
    count_ = 0;
    current_ = 0;
    currentClump_ = nullptr;
}

void BustableStageSet::Select(unsigned n, bool force) {
    // Without stages there is nothing to show (count − 1 would wrap).
    if (count_ == 0) {
        return;
    }
    // With three stages a request for 7 becomes 2, so going past the last stage stays on it.
    if (n > count_ - 1) {
        n = count_ - 1;
    }
    if (n == current_ && !force && currentClump_) {
        return;
    }
    RzAffineMatrix matrix;
    std::memset(&matrix, 0, sizeof matrix);
    matrix.right.x = matrix.up.y = matrix.at.z = 1.0f;
    bool shown = false;
    // Read before the switch, so that the new stage appears where the old one stood.
    if (currentClump_ && RzClumpModelFrame(currentClump_)) {
        matrix = *RzFrameWorldMatrix(RzClumpModelFrame(currentClump_));
    }
    if (currentClump_) {
        shown = RzClumpModelOwningWorld(currentClump_) != nullptr;
        HideCurrent();
    }
    current_ = n;
    currentClump_ = stages_[n].clump;
    // A stage change keeps the object as shown or hidden as it was; the
    // first selection leaves it out of the world until it is activated.
    if (shown) {
        ShowCurrent();
    }
    PlaceCurrent(&matrix);
    LightBoxAttachClump(currentClump_, &light_);
}

void BustableStageSet::ShowCurrent() {
    // A clump already in a world is not inserted again, so this may be called repeatedly.
    if (currentClump_ && MainWorld && !RzClumpModelOwningWorld(currentClump_)) {
        RzBspWorldInsertClump(MainWorld, currentClump_);
    }
    // Only a proxy clump that has proxies takes part in queries.
    ProxyClump *proxies = GetCurrentProxies();
    if (proxies && proxies->proxyCount > 0) {
        proxies->SetState(2);
    }
}

void BustableStageSet::HideCurrent() {
    if (!currentClump_) {
        return;
    }
    if (RzBspWorld *world = RzClumpModelOwningWorld(currentClump_)) {
        RzBspWorldWithdrawClump(world, currentClump_);
    }
    if (ProxyClump *proxies = GetCurrentProxies()) {
        proxies->SetState(0);
    }
}

void BustableStageSet::PlaceCurrent(const RzAffineMatrix *matrix) {
    if (!currentClump_) {
        return;
    }
    // Only the current stage is moved; the others keep their old place until Select hands them the
    // matrix.
    RzAffineMatrix copy = *matrix;
    SetObjectWorldMatrix(currentClump_, &copy);
    if (ProxyClump *proxies = GetCurrentProxies()) {
        proxies->PlaceAt(&copy);
        proxies->UpdateBounds();
    }
}
