#include "fpsrender.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "barendst.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "frameloop.h"
#include "message.h"
#include "plcore/bamemory.h"
#include "plcore/baresour.h"
#include "plcore/bavector.h"
#include "rzplightmap.h"
#include "rzplodatm.h"
#include "rzppvs.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateRender(const CCommandPacket &packet) { return new (std::nothrow) FPSRender(packet); }

const CEntityClassRegistration registration("FPSRender", CreateRender);

const std::uint32_t kWorldPrelit = 0x08;
const std::uint32_t kWorldLight = 0x20;
const RzUInt32 kAtomicRender = 0x04;
const RzUInt32 kAtomicInterpolating = 0x02;

// One atomic waiting to be drawn in distance order.
struct SortNode {
    float distanceSquared;
    RzDrawableAtomic *atomic;
    SortNode *next;
};

// Shared by every renderer: made with the first and freed with the last.
int instances = 0;
RzEntryPool *nodePool = nullptr;
SortNode **sortArray = nullptr;
std::size_t sortCapacity = 0;
// The list of the sector being drawn.
SortNode *sectorList = nullptr;
std::size_t sectorCount = 0;

// Blend modes of level data: 1 to 10 give the engine's factors 2 to 11
// (RZ_BLEND_ONE on), anything else RZ_BLEND_ZERO.
std::int32_t BlendModeFromIndex(std::int32_t index) { return index >= 1 && index <= 10 ? index + 1 : RZ_BLEND_ZERO; }

float CameraDistanceSquared(RzDrawableAtomic *atomic) {
    if (atomic->interpolation.flags & kAtomicInterpolating) {
        RzDrawableAtomicUpdateMorphSphere(atomic);
    }
    RzV3d centre;
    RzV3dTransformPointPortable(&centre, &atomic->modelSphere.centre,
                                RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic)));
    const RzV3d *eye = &RzFrameWorldMatrix(RzCameraFrame(RzEngineInstance->curCamera))->pos;
    RzV3d d;
    RzV3dSub(&d, &centre, eye);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Walks the sector's atomics that are to be drawn this frame; each is marked
// as handled, and visit is called for the visible ones.
template <typename Visit> void EachVisibleAtomic(RzBspSector *sector, Visit visit) {
    struct Walk {
        Visit *visit;
        static RzDrawableAtomic *Step(RzDrawableAtomic *atomic, void *data) {
            const RzUInt16 frame = RzEngineInstance->renderFrame;
            if (!(atomic->object.object.flags & kAtomicRender) || atomic->lastRenderFrame == frame) {
                return atomic;
            }
            const bool visible = RzCameraSphereVisibility(RzEngineInstance->curCamera,
                                                          RzDrawableAtomicWorldSphere(atomic)) != RZ_FRUSTUM_OUTSIDE;
            atomic->lastRenderFrame = frame;
            if (visible) {
                (*static_cast<Walk *>(data)->visit)(atomic);
            }
            return atomic;
        }
    } walk = {&visit};
    RzBspSectorEachAtomic(sector, Walk::Step, &walk);
}

int FartherFirst(const void *a, const void *b) {
    const float ka = (*static_cast<SortNode *const *>(a))->distanceSquared;
    const float kb = (*static_cast<SortNode *const *>(b))->distanceSquared;
    return ka > kb ? -1 : (ka < kb ? 1 : 0);
}

struct PassData {
    FPSRender *renderer;
    bool pvs;
};

RzBspSector *DrawSectorGeometry(RzBspSector *sector, void *data) {
    if (!static_cast<PassData *>(data)->pvs || RzpPvsSectorIsVisible(sector)) {
        RzBspSectorDraw(sector);
    }
    return sector;
}

void (*currentSectorAtomics)(RzBspSector *) = nullptr;

RzBspSector *DrawSectorAtomicPass(RzBspSector *sector, void *data) {
    if (!static_cast<PassData *>(data)->pvs || RzpPvsSectorIsVisible(sector)) {
        currentSectorAtomics(sector);
    }
    return sector;
}

} // namespace

FPSRender::FPSRender(const CCommandPacket &packet)
    : worldPass_(&FPSRender::DrawWorld),
      world_(static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"))) {
    if (!world_) {
        world_ = CreateDefaultWorld();
        ownsWorld_ = world_ != nullptr;
    }
    if (world_) {
        loadedFlags_ = wantedFlags_ = appliedFlags_ = world_->flags;
        if (RzpPvsWorldHasData(world_)) {
            RzpPvsHookWorld(world_);
            worldPass_ = &FPSRender::DrawWorldPvs;
        }
    }
    instances += 1;
    if (!nodePool) {
        nodePool = RzEntryPoolNewInPlace(sizeof(SortNode), 64, 0, 1, nullptr, 0);
    }
    if (!sortArray) {
        sortArray = static_cast<SortNode **>(RzMalloc(64 * sizeof(SortNode *), 0));
        sortCapacity = sortArray ? 64 : 0;
    }
}

FPSRender::~FPSRender() {
    instances -= 1;
    if (instances == 0) {
        RzEntryPoolDelete(nodePool);
        nodePool = nullptr;
        RzEngineFree(sortArray);
        sortArray = nullptr;
        sortCapacity = 0;
    }
    if (world_ && RzpPvsWorldHasData(world_)) {
        RzpPvsUnhookWorld(world_);
    }
    Unlink(render_);
    render_.Unregister();
    output_.Unregister();
    if (ownsWorld_) {
        if (MainWorld == world_) {
            MainWorld = nullptr;
        }
        if (CurrentWorld == world_) {
            CurrentWorld = nullptr;
        }
        if (ExampleRenderWorld == world_) {
            ExampleRenderWorld = nullptr;
        }
        RzBspWorldDelete(world_);
    }
}

void FPSRender::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "FPSRender"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::uint32_t bits = 0;
        const std::uint32_t command = e.GetCommand();
        if (command != 2 && command != 3 && !e.GetUInt32(&bits)) {
            continue;
        }
        const std::int32_t value = static_cast<std::int32_t>(bits);
        float real = 0.0f;
        e.GetFloat(&real);
        int priority = 0;
        switch (command) {
        case 0:  // becomes the main and current world
            if (value) {
                MainWorld = CurrentWorld = world_;
            }
            break;
        case 1:  // becomes the example render world and the current world
            if (value) {
                ExampleRenderWorld = CurrentWorld = world_;
            }
            break;
        case 2:  // render message, keeping the priority of the link
            priority = GetLinkPriority(render_);
            Unlink(render_);
            render_.Unregister();
            render_.Register(e.GetString(), "RzCamera*");
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(priority < 0 ? 0xFFFF : priority));
            break;
        case 3:
            output_.Reregister(e.GetString(), "RzCamera*");
            break;
        case 4:  // render message priority
            Unlink(render_);
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(bits & 0xFFFF));
            break;
        case 5: drawSectors_ = value; break;
        case 6: drawAtomics_ = value; break;
        case 7:  // cull mode: none, back, front
            if (value >= 0 && value <= 2) {
                cullMode_ = value + 1;
            }
            break;
        case 8: sourceBlend_ = BlendModeFromIndex(value); break;
        case 9: destinationBlend_ = BlendModeFromIndex(value); break;
        case 10: vertexAlpha_ = value; break;
        case 11: depthWrite_ = value; break;
        case 12: depthTest_ = value; break;
        case 13: renderOrder_ = value == 1 ? 2 : 1; break;
        case 14:
            if (value == 0) {
                sectorAtomics_ = &FPSRender::DrawSectorAtomics;
            } else if (value == 1) {
                sectorAtomics_ = &FPSRender::DrawSectorAtomicsSorted;
            }
            break;
        case 16:
        case 17: {
            const std::uint32_t bit = command == 16 ? kWorldPrelit : kWorldLight;
            if (loadedFlags_ & bit) {
                wantedFlags_ = value ? (wantedFlags_ | bit) : (wantedFlags_ & ~bit);
                ApplyWorldFlags();
            }
            break;
        }
        case 18:
            if (world_ && RzpLightMapCountWorldLightMaps(world_) != 0) {
                RzpLightMapChooseRenderStyle(bits & 7, world_);
            }
            break;
        case 19:
            if (value >= 0 && value <= 3) {
                fogType_ = value;
            }
            break;
        case 20: fogColour_ = bits; break;
        case 21: fogDensity_ = real; break;
        case 22: fogDistance_ = real; break;
        case 23:
            clearColour_ = {static_cast<RzUInt8>(bits >> 16), static_cast<RzUInt8>(bits >> 8),
                            static_cast<RzUInt8>(bits), static_cast<RzUInt8>(bits >> 24)};
            break;
        case 24:
        case 25:
        case 26: {
            const std::uint32_t bit = command == 24 ? RZ_CAMERA_CLEAR_IMAGE
                                      : command == 25 ? RZ_CAMERA_CLEAR_DEPTH
                                                      : RZ_CAMERA_CLEAR_STENCIL;
            clearFlags_ = value ? (clearFlags_ | bit) : (clearFlags_ & ~bit);
            break;
        }
        case 27:
            nearFactor_ = real * 0.01f;
            if (nearFactor_ > farFactor_) {
                nearFactor_ = farFactor_ * 0.99f;
            }
            break;
        case 28:
            farFactor_ = real * 0.01f;
            if (farFactor_ < nearFactor_) {
                nearFactor_ = farFactor_ * 0.99f;
            }
            break;
        default:
            break;
        }
    }
}

void FPSRender::OnMessage(const CMessage *message) {
    if (!message->entry || message->entry != render_.GetEntry()) {
        return;
    }
    Render(static_cast<RzCamera *>(message->data));
    if (output_.IsRegistered()) {
        BroadcastMessage(CMessage{output_.GetEntry(), message->data});
    }
}

void FPSRender::Render(RzCamera *camera) {
    if (!camera || !world_) {
        return;
    }
    RzBspWorldInsertCamera(world_, camera);
    if (clearFlags_ != 0) {
        RzCameraClearBuffers(camera, &clearColour_, static_cast<RzInt32>(clearFlags_));
    }
    // The main world's size sets the clip distances; without one, this
    // renderer's own world.
    const RzBoundBox *box = MainWorld ? &MainWorld->box : &world_->box;
    RzV3d diagonal;
    RzV3dSub(&diagonal, &box->maximum, &box->minimum);
    const float size = RzV3dMagnitude(&diagonal);
    RzCameraSetNearDistance(camera, size * nearFactor_);
    RzCameraSetFarDistance(camera, size * farFactor_);
    world_->sectorOrder = renderOrder_;
    if (RzFrame *frame = RzCameraFrame(camera)) {
        RzFrameModellingMatrix(frame)->flags = 3;
    }
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        const RzRenderStateId saved[] = {RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_VERTEX_ALPHA,
                                         RZ_RS_DEPTH_WRITE,  RZ_RS_DEPTH_TEST,        RZ_RS_CULL_MODE,
                                         RZ_RS_FOG_ENABLE};
        RzInt32 values[sizeof saved / sizeof saved[0]] = {};
        for (std::size_t i = 0; i < sizeof saved / sizeof saved[0]; ++i) {
            values[i] = RzRenderStateGetInt(saved[i]);
        }
        RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend_);
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend_);
        RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, vertexAlpha_);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, depthWrite_);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, depthTest_);
        RzRenderStateSetInt(RZ_RS_CULL_MODE, cullMode_);
        if (fogType_ == RZ_FOG_NONE) {
            RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        } else {
            RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_TRUE);
            if (!RzRenderStateSetInt(RZ_RS_FOG_KIND, fogType_)) {
                RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
            } else {
                RzRenderStateSetInt(RZ_RS_FOG_COLOUR, static_cast<RzInt32>(fogColour_));
                RzRenderStateSet(RZ_RS_FOG_DENSITY, &fogDensity_);
                RzCameraSetFogDistance(camera, fogDistance_);
            }
        }
        (this->*worldPass_)(camera);
        for (std::size_t i = 0; i < sizeof saved / sizeof saved[0]; ++i) {
            RzRenderStateSetInt(saved[i], values[i]);
        }
        RzCameraFinishRender(camera);
        RenderFrameOverlay(camera);
    }
    RzBspWorldWithdrawCamera(world_, camera);
}

void FPSRender::DrawWorld(RzCamera *camera) {
    PassData data = {this, false};
    if (drawSectors_) {
        RzCameraEachVisibleSector(camera, DrawSectorGeometry, &data);
    }
    if (drawAtomics_) {
        currentSectorAtomics = sectorAtomics_;
        RzCameraEachVisibleSector(camera, DrawSectorAtomicPass, &data);
    }
}

void FPSRender::DrawWorldPvs(RzCamera *camera) {
    RzFrame *frame = RzCameraFrame(camera);
    if (frame) {
        RzpPvsSelectViewSector(world_, &RzFrameWorldMatrix(frame)->pos);
    }
    PassData data = {this, true};
    if (drawSectors_) {
        RzCameraEachVisibleSector(camera, DrawSectorGeometry, &data);
    }
    if (drawAtomics_) {
        currentSectorAtomics = sectorAtomics_;
        RzCameraEachVisibleSector(camera, DrawSectorAtomicPass, &data);
    }
}

void FPSRender::DrawSectorAtomics(RzBspSector *sector) {
    EachVisibleAtomic(sector, [](RzDrawableAtomic *atomic) { atomic->render(atomic); });
}

void FPSRender::DrawSectorAtomicsSorted(RzBspSector *sector) {
    sectorList = nullptr;
    sectorCount = 0;
    EachVisibleAtomic(sector, [](RzDrawableAtomic *atomic) {
        SortNode *node = nodePool ? static_cast<SortNode *>(RzEntryPoolAlloc(nodePool, 0)) : nullptr;
        if (!node) {
            return;  // skipped this frame
        }
        node->distanceSquared = CameraDistanceSquared(atomic);
        node->atomic = atomic;
        node->next = sectorList;
        sectorList = node;
        sectorCount += 1;
    });
    if (sectorCount == 0) {
        return;
    }
    if (sectorCount > sortCapacity) {
        SortNode **grown = static_cast<SortNode **>(RzRealloc(sortArray, sectorCount * sizeof(SortNode *), 0));
        if (!grown) {
            // Out of memory: drawn unsorted this frame.
            for (SortNode *n = sectorList; n;) {
                SortNode *next = n->next;
                n->atomic->render(n->atomic);
                RzEntryPoolFree(nodePool, n);
                n = next;
            }
            sectorList = nullptr;
            sectorCount = 0;
            return;
        }
        sortArray = grown;
        sortCapacity = sectorCount;
    }
    std::size_t i = 0;
    for (SortNode *n = sectorList; n; n = n->next) {
        sortArray[i++] = n;
    }
    std::qsort(sortArray, sectorCount, sizeof(SortNode *), FartherFirst);
    for (i = 0; i < sectorCount; ++i) {
        sortArray[i]->atomic->render(sortArray[i]->atomic);
        RzEntryPoolFree(nodePool, sortArray[i]);
    }
    sectorList = nullptr;
    sectorCount = 0;
}

void FPSRender::ApplyWorldFlags() {
    if (!world_ || wantedFlags_ == appliedFlags_) {
        return;
    }
    RzBspWorldFreeSectorMeshes(world_);
    world_->flags = wantedFlags_;
    RzBspWorldBuildSectorMeshes(world_);
    RzArenaEmpty();
    appliedFlags_ = wantedFlags_;
}
