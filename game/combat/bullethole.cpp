/*
 * Keeps a fixed ring of bullet hole decals and draws them with the world. BulletHoleRingBuild must
 * succeed before a hit can leave a mark; after that BulletHoleAdd widens a hole close by, drops
 * the hit, or probes the surface for flat room and hands the next record to BulletHole::Place,
 * which gives both of its models the same matrix. The models are made once per build and stay with
 * their records, so reusing a record only moves them.
 */
#include "bullethole.h"

#include <cmath>
#include <cstdint>

#include "baclump.h"
#include "baframe.h"
#include "barendst.h"
#include "colllasthit.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "worldrenderstate.h"

namespace {

// The ring and what goes with it: built by a "holeManager" of the level,
// put back to this state when the level unloads.
struct BulletHoleRing {
    BulletHole holes[BULLET_HOLE_COUNT];
    std::int32_t initialised = 0;  // 1 while the records hold their models
    std::int32_t nextIndex = 0;    // the record the next new hole takes
    std::uint32_t wallPartsId = 0;
    std::uint32_t plasterWallPartsId = 0;
};

BulletHoleRing ring;

// The world's scenery line test (world and static bodies).
bool WorldScenery(const Vector3 *a, const Vector3 *b) {
    // The clip call takes a pointer it may write through, so it gets a copy and the caller's end
    // point stays as it was.
    Vector3 end = *b;
    return CollClipLineToScenery(a, &end) != 0;
}

BulletHoleSceneryTest sceneryTest = WorldScenery;

const RzMatrixTolerances kTolerances = {0.001f, 0.1f, 30.0f};

struct PointAndNormal {
    Vector3 point;
    Vector3 normal;
};

// U and W in the plane of the unit normal N.
void SurfaceBasis(const Vector3 &n, Vector3 *u, Vector3 *w) {
    *u = Vector3{n.y - n.z, n.z - n.x, n.x - n.y};
    // u is at right angles to n because the terms of their dot product cancel: n = (0, 1, 0) gives
    // (1, 0, -1) before normalising. Equal components of n give zero, hence the length check.
    if (u->Length() != 0.0f) {
        u->Normalize();
    }
    *w = u->Cross(n);
    if (w->Length() != 0.0f) {
        w->Normalize();
    }
}

// The ids are filled in by BulletHoleRingBuild, and BulletHoleAdd returns early without a built
// ring, so they have been looked up by the time this runs. The data is a local and lasts only for
// the call.
void SendDebris(std::int32_t surfaceType, const Vector3 &p, const Vector3 &n) {
    PointAndNormal data{p, n};
    SendGameEventAt(surfaceType == SURFACE_TYPE_STONE ? &ring.wallPartsId : &ring.plasterWallPartsId, &data, ToRzV3d(p));
}

void ApplyToFrame(RzClumpModel *model, const RzAffineMatrix &m) {
    RzFrame *frame = model ? RzClumpModelFrame(model) : nullptr;
    if (!frame) {
        return;
    }
    RzAffineMatrix *target = RzFrameModellingMatrix(frame);
    RzAffineMatrixCopy(target, &m);
    // Classifying must follow the copy, since it judges the rows just written.
    RzAffineMatrixClassify(target, &kTolerances);
    RzFrameMarkDirty(frame);
    // The cast only fits the callback's void pointer; BulletHoleClassifyChild turns it back to
    // const, so the shared tolerances are not written.
    RzFrameEachChild(frame, BulletHoleClassifyChild, const_cast<RzMatrixTolerances *>(&kTolerances));
}

} // namespace

RzFrame *BulletHoleClassifyChild(RzFrame *child, void *tolerances) {
    RzAffineMatrixClassify(RzFrameModellingMatrix(child), static_cast<const RzMatrixTolerances *>(tolerances));
    return child;
}

void BulletHole::Place(BulletHole *hole, const Vector3 *position, const Vector3 *normal, float a, float b,
                       float angle) {
    hole->position = *position;
    // The limit comes from the flat room BulletHoleAdd found, so it must be set before this call.
    // It also stops repeated widening: with a limit of 0.27, a request for 0.33 ends as 0.27.
    if (b > hole->maxScale) {
        b = hole->maxScale;
    }
    if (a > hole->maxScale) {
        a = hole->maxScale;
    }
    Vector3 u, w;
    SurfaceBasis(*normal, &u, &w);
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.right = ToRzV3d(w);
    m.up = ToRzV3d(u);
    m.at = ToRzV3d(*normal);
    m.pos = ToRzV3d(*position);
    RzAffineMatrixMarkChanged(&m);
    hole->angle = angle;
    // Turn about the normal: rotation about z applied first.
    RzAffineMatrix turn;
    RzAffineMatrixSetIdentity(&turn);
    if (angle != 0.0f) {
        const float cs = std::cos(angle);
        const float sn = std::sin(angle);
        turn.right = RzV3d{cs, sn, 0.0f};
        turn.up = RzV3d{-sn, cs, 0.0f};
        RzAffineMatrixMarkChanged(&turn);
    }
    RzAffineMatrixProduct(&m, &turn, &m);
    hole->widthScale = a;
    hole->heightScale = b;
    m.right = ToRzV3d(ToVector3(m.right) * a);
    m.up = ToRzV3d(ToVector3(m.up) * b);
    // The depth takes the smaller scale: 0.3 by 0.2 gives 0.2 along the normal.
    m.at = ToRzV3d(ToVector3(m.at) * (a < b ? a : b));
    RzAffineMatrixMarkChanged(&m);
    ApplyToFrame(hole->holeModel, m);
    ApplyToFrame(hole->surfaceModel, m);
}

void BulletHoleAdd(const Vector3 *point, const Vector3 *normal, std::int32_t surfaceType) {
    if (!ring.initialised) {
        return;
    }
    const Vector3 p = *point;
    const Vector3 n = *normal;
    for (BulletHole &h : ring.holes) {
        if (!h.active) {
            continue;
        }
        // Squared distances: 100 stands for 10 units and 2.25 for 1.5. The first active record
        // within 10 units decides: under 1.5 it is widened, otherwise the hit leaves no mark,
        // which keeps holes from crowding.
        const float d2 = (h.position - p).LengthSquared();
        if (d2 >= 100.0f) {
            continue;
        }
        if (d2 < 2.25f) {
            SendDebris(surfaceType, p, n);
            const float a = h.widthScale + 0.1f * RandomFloat();
            const float b = h.heightScale + 0.1f * RandomFloat();
            const Vector3 q = h.position;
            // The hole keeps its position and turn but takes the new hit's normal. Place applies
            // the size limit.
            BulletHole::Place(&h, &q, &n, a, b, h.angle);
        }
        return;
    }
    Vector3 u, w;
    SurfaceBasis(n, &u, &w);
    const Vector3 o = n * 0.2f;
    const bool stone = surfaceType == SURFACE_TYPE_STONE;
    float s = stone ? 0.075f : 0.15f;
    const float limit = stone ? 2.0f : 4.0f;
    float best = 0.0f;
    // Grows a square around the hit until a corner has no scenery behind it. Each corner is tested
    // with a segment from 0.2 above the surface down to it. Sizes on stone run 0.075, 0.375, 0.675
    // and so on up to 1.875; a miss at 0.975 leaves best at 0.675 and a maximum scale of 0.27.
    while (s < limit) {
        const Vector3 corners[4] = {p - u * s - w * s, p + u * s - w * s, p - u * s + w * s, p + u * s + w * s};
        bool all = true;
        for (const Vector3 &c : corners) {
            const Vector3 from = c + o;
            if (!sceneryTest(&from, &c)) {
                all = false;
            }
        }
        if (!all) {
            break;
        }
        best = s;
        s += 0.3f;
    }
    // Even the smallest square did not fit, as at an edge: no debris is sent and the ring does not
    // advance.
    if (best == 0.0f) {
        return;
    }
    BulletHole &r = ring.holes[ring.nextIndex];
    r.maxScale = 0.4f * best;
    SendDebris(surfaceType, p, n);
    // Lifted 0.1 along the normal so that the decal does not lie in the same plane as the wall.
    const Vector3 q = p + n * 0.1f;
    const float v = (RandomFloat() - 0.5f) * 0.5f;
    const float angle = RandomFloat() * 6.2831855f;
    // What v adds to the width it takes from the height: v = 0.25 asks for 0.375 by 0.225.
    BulletHole::Place(&r, &q, &n, (1.0f + v) * 0.3f, (1.0f - v) * 0.3f, angle);
    r.active = 1;
    ring.nextIndex = (ring.nextIndex + 1) % BULLET_HOLE_COUNT;
}

void RenderBulletHoles() {
    if (!ring.initialised) {
        return;
    }
    const std::int32_t saved = RzRenderStateGetInt(RZ_RS_VERTEX_ALPHA);
    // The previous value is saved above and put back after the loop, so later drawing is not
    // affected.
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, -1);  // on: every bit set
    for (BulletHole &h : ring.holes) {
        if (h.active) {
            if (h.holeModel) {
                RzClumpModelRender(h.holeModel);
            }
            if (h.surfaceModel) {
                RzClumpModelRender(h.surfaceModel);
            }
        }
    }
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, saved);
}

namespace {

// The world draws the holes before its sectors.
const struct BulletHoleDrawerRegistration {
    // Runs during static initialisation, so no other code has to register the drawer.
    BulletHoleDrawerRegistration() { WorldRenderSetDecalDrawer(RenderBulletHoles); }
} bulletHoleDrawerRegistration;

} // namespace

bool BulletHoleRingBuild(RzClumpModel *hole, RzClumpModel *surface) {
    GameEventIdFromName(&ring.wallPartsId, "wallParts");
    GameEventIdFromName(&ring.plasterWallPartsId, "plasterWallParts");
    if (ring.initialised) {
        return true;
    }
    if (!hole || !surface) {
        return false;
    }
    for (BulletHole &h : ring.holes) {
        h = BulletHole{};
        h.holeModel = RzClumpModelCopy(hole);
        h.surfaceModel = RzClumpModelCopy(surface);
        if (!h.holeModel || !h.surfaceModel) {
            // Out of memory: nothing stays built.
            ring.initialised = 1;
            BulletHoleRingDestroy();
            return false;
        }
    }
    ring.initialised = 1;
    return true;
}

void BulletHoleRingDestroy() {
    if (!ring.initialised) {
        return;
    }
    for (BulletHole &h : ring.holes) {
        h.active = 0;
        if (h.holeModel) {
            DestroyClumpInWorld(h.holeModel);
        }
        if (h.surfaceModel) {
            DestroyClumpInWorld(h.surfaceModel);
        }
        h.holeModel = nullptr;
        h.surfaceModel = nullptr;
    }
    ring.initialised = 0;
}

void BulletHoleRingReset() {
    // Must come before the assignment, which would otherwise overwrite the only pointers to the
    // models.
    BulletHoleRingDestroy();
    ring = BulletHoleRing{};
}

bool BulletHoleRingIsBuilt() { return ring.initialised != 0; }
BulletHole *BulletHoleRecords() { return ring.holes; }
std::int32_t BulletHoleNextIndex() { return ring.nextIndex; }
void BulletHoleSetSceneryTest(BulletHoleSceneryTest test) { sceneryTest = test ? test : WorldScenery; }
