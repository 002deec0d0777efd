/*
 * Lends atomics of one clump the geometry of matching atomics in another as a level of detail.
 * ClumpCopyLodGeometry walks the target clump, and for its atomics a nested walk over the source
 * clump looks for a partner by frame name value or by skin. A partner's geometry is stored as one
 * level of the target's LOD record, along with LodSelectFixed, which turns distance from the
 * camera into a level.
 */
#include "lodgeometry.h"

#include "animcontroller.h"
#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "crcname.h"
#include "rzplodatm.h"
#include "rzpskin.h"

namespace {

struct LodMatch {
    RzClumpModel *source;
    int level;
};

struct SourceSearch {
    bool byName;
    std::int32_t value;
    RzDrawableAtomic *found;
};

RzDrawableAtomic *MatchSource(RzDrawableAtomic *atomic, void *data) {
    SourceSearch *search = static_cast<SourceSearch *>(data);
    if (search->byName) {
        std::int32_t v = 0;
        // The frame must have a name value at all; the value 0 alone does not tell a missing name
        // from a match.
        if (FrameGetCrcName(RzDrawableAtomicFrame(atomic), &v) && v == search->value) {
            search->found = atomic;
            return nullptr;
        }
    } else if (atomic->geometry && RzpSkinOfGeometry(atomic->geometry)) {
        search->found = atomic;
        return nullptr;
    }
    return atomic;
}

RzDrawableAtomic *LodFindSourceAtomic(RzClumpModel *source, bool byName, std::int32_t value) {
    SourceSearch search = {byName, value, nullptr};
    RzClumpModelEachAtomic(source, MatchSource, &search);
    return search.found;
}

// Failures would go to the silent debug print, which shows nothing: the
// atomic simply keeps its geometry.
RzDrawableAtomic *LodGeometryMatchAtomic(RzDrawableAtomic *target, void *data) {
    const LodMatch *match = static_cast<const LodMatch *>(data);
    std::int32_t value = 0;
    RzDrawableAtomic *source = nullptr;
    // The skin search serves only targets whose frame has no name value; a name that finds no
    // partner does not fall back to it.
    if (FrameGetCrcName(RzDrawableAtomicFrame(target), &value)) {
        source = LodFindSourceAtomic(match->source, true, value);
    } else if (target->geometry && RzpSkinOfGeometry(target->geometry)) {
        source = LodFindSourceAtomic(match->source, false, 0);
    }
    if (source) {
        SetAtomicLodGeometry(target, source->geometry, match->level, LodSelectFixed);
    }
    return target;
}

} // namespace

void SetAtomicLodGeometry(RzDrawableAtomic *atomic, RzPolyGeometry *geometry, int level,
                          std::int32_t (*selector)(RzDrawableAtomic *)) {
    if (!atomic || level < 0 || level >= RZP_LODATM_LEVELS) {
        return;
    }
    RzpLodAtmSetGeometry(atomic, level, geometry);
    RzpLodAtmSetSelector(atomic, selector);
    RzpLodAtmHookRender(atomic);
}

void ClumpCopyLodGeometry(RzClumpModel *source, RzClumpModel *target, int level) {
    if (!source || !target) {
        return;
    }
    LodMatch match = {source, level};
    RzClumpModelEachAtomic(target, LodGeometryMatchAtomic, &match);
}

std::int32_t LodSelectFixed(RzDrawableAtomic *atomic) {
    RzCamera *camera = RzpLodAtmGetCamera();
    RzFrame *frame = atomic ? RzDrawableAtomicFrame(atomic) : nullptr;
    RzFrame *cameraFrame = camera ? RzFramedObjectFrame(&camera->object) : nullptr;
    if (!frame || !cameraFrame) {
        return 0;
    }
    const RzAffineMatrix *view = RzFrameWorldMatrix(cameraFrame);
    const RzV3d &at = RzFrameWorldMatrix(frame)->pos;
    // Depth along the camera's at axis, not straight-line distance, so anything behind the camera
    // comes out negative and gets level 0.
    const float along = (at.x - view->pos.x) * view->at.x + (at.y - view->pos.y) * view->at.y +
                        (at.z - view->pos.z) * view->at.z;
    // The upper bound keeps the int conversion in range, and NaN fails both tests and gives 0. A
    // level spans 200 units: 450 becomes 112, and 112 / 50 is level 2.
    const int distance = along > 0.0f && along < 1.0e9f ? static_cast<int>(along) / 4 : 0;
    int level = distance / 50;
    if (level >= RZP_LODATM_LEVELS) {
        level = RZP_LODATM_LEVELS - 1;
    }
    // Never a level without geometry: the nearest lower one that has one.
    const RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    // Without a record this runs down to level 0, which is returned untested.
    while (level > 0 && (!record || !record->geometries[level])) {
        --level;
    }
    return level;
}
