/*
 * Draws a world through the camera that its render message brings, with settings taken from level
 * data. The constructor picks the world and the pass routine, ApplyCommands fills the settings and
 * links the message, and OnMessage calls Render and then passes the camera on in the output
 * message. Render prepares camera and render states and runs up to two sector walks, geometry
 * before atomics. The atomic routine and the sorting buffers sit in one structure shared by all
 * renderers, so one walk must end before another starts.
 */
#include "fpsrender.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "baclump.h"
#include "badevice.h"
#include "bageomet.h"
#include "baframe.h"
#include "barendst.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwblendmode.h"
#include "message.h"
#include "plcore/bamemory.h"
#include "plcore/baresour.h"
#include "plcore/bavector.h"
#include "rzplightmap.h"
#include "rzplodatm.h"
#include "rzppvs.h"
#include "systemcommands.h"
#include "worldrenderstates.h"

namespace {

CCommandHandler *CreateRender(const CCommandPacket &packet) { return new (std::nothrow) FPSRender(packet); }

const CEntityClassRegistration registration("FPSRender", CreateRender);

// One atomic waiting to be drawn in distance order.
struct SortNode {
    float distanceSquared;
    RzDrawableAtomic *atomic;
    SortNode *next;
};

// What every renderer shares: the pool and array are made with the first
// renderer and freed with the last; the list and the routine belong to the
// sector walk under way.
struct SharedSortState {
    int instances = 0;
    RzEntryPool *nodePool = nullptr;
    SortNode **array = nullptr;
    std::size_t capacity = 0;
    SortNode *sectorList = nullptr;
    std::size_t sectorCount = 0;
    void (*sectorAtomics)(RzBspSector *) = nullptr;
};

SharedSortState shared;

// Squared distance from the current camera to the centre of the atomic's sphere in world space.
// Squares sort in the same order as true distances, so no root is taken: a centre 3 and 4 units
// off along two axes gives 25.
float CameraDistanceSquared(RzDrawableAtomic *atomic) {
    if (atomic->interpolation.flags & RZ_INTERP_SPHERE_DIRTY) {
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
            // An atomic can lie in several sectors; the frame number stored in it lets only the
            // first of them handle it.
            if (!(atomic->object.object.flags & RZ_ATOMIC_RENDER) || atomic->lastRenderFrame == frame) {
                return atomic;
            }
            const bool visible = RzCameraSphereVisibility(RzEngineInstance->curCamera,
                                                          RzDrawableAtomicWorldSphere(atomic)) != RZ_FRUSTUM_OUTSIDE;
            // Stored for invisible atomics too, so the next sector does not repeat the test.
            atomic->lastRenderFrame = frame;
            if (visible) {
                (*static_cast<Walk *>(data)->visit)(atomic);
            }
            return atomic;
        }
    } walk = {&visit};
    RzBspSectorEachAtomic(sector, Walk::Step, &walk);
}

// Order for qsort over an array of node pointers, hence the double indirection. Distances 25 and 9
// give -1, which puts 25 first; comparing instead of subtracting avoids cutting a small float
// difference down to 0.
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
    // Without pvs, every sector the camera walk reaches is drawn; with it, only those also visible
    // from the view sector chosen in DrawWorldPvs.
    if (!static_cast<PassData *>(data)->pvs || RzpPvsSectorIsVisible(sector)) {
        RzBspSectorDraw(sector);
    }
    return sector;
}

RzBspSector *DrawSectorAtomicPass(RzBspSector *sector, void *data) {
    if (!static_cast<PassData *>(data)->pvs || RzpPvsSectorIsVisible(sector)) {
        shared.sectorAtomics(sector);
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
        worldFlags_.Attach(world_);
        if (RzpPvsWorldHasData(world_)) {
            RzpPvsHookWorld(world_);
            worldPass_ = &FPSRender::DrawWorldPvs;
        }
    }
    shared.instances += 1;
    // Tested by pointer rather than by instance count, so a later renderer tries again after a
    // failed allocation.
    if (!shared.nodePool) {
        shared.nodePool = RzEntryPoolNewInPlace(sizeof(SortNode), 64, 0, 1, nullptr, 0);
    }
    if (!shared.array) {
        shared.array = static_cast<SortNode **>(RzMalloc(64 * sizeof(SortNode *), 0));
        shared.capacity = shared.array ? 64 : 0;
    }
}

FPSRender::~FPSRender() {
    shared.instances -= 1;
    if (shared.instances == 0) {
        RzEntryPoolDelete(shared.nodePool);
        shared.nodePool = nullptr;
        RzEngineFree(shared.array);
        shared.array = nullptr;
        shared.capacity = 0;
    }
    if (world_ && RzpPvsWorldHasData(world_)) {
        RzpPvsUnhookWorld(world_);
    }
    Unlink(render_);
    render_.Unregister();
    output_.Unregister();
    // An attached world is left alone. For an owned one, each of the three globals that points at
    // it is cleared before it is deleted.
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
    // Commands whose value goes straight into one member; the rest are handled one by one in the
    // loop.
    static const CommandField<FPSRender> kFields[] = {
        Int32Field(FPS_RENDER_DRAW_SECTORS, &FPSRender::drawSectors_),
        Int32Field(FPS_RENDER_DRAW_ATOMICS, &FPSRender::drawAtomics_),
        Int32Field(FPS_RENDER_VERTEX_ALPHA, &FPSRender::vertexAlpha_),
        Int32Field(FPS_RENDER_DEPTH_WRITE, &FPSRender::depthWrite_),
        Int32Field(FPS_RENDER_DEPTH_TEST, &FPSRender::depthTest_),
        UInt32Field(FPS_RENDER_FOG_COLOUR, &FPSRender::fogColour_),
        FloatField(FPS_RENDER_FOG_DENSITY, &FPSRender::fogDensity_),
        FloatField(FPS_RENDER_FOG_DISTANCE, &FPSRender::fogDistance_),
    };
    for (CCommandPacketReader r(packet, "FPSRender"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        if (command == FPS_RENDER_MESSAGE) {
            // A new name keeps the priority of the old link.
            const int priority = GetLinkPriority(render_);
            // The priority had to be read before this, as the link may be gone afterwards.
            Unlink(render_);
            render_.Unregister();
            render_.Register(e.GetString(), "RzCamera*");
            // −1 and −2 both mean there was no link, so a first name gets 0xFFFF, the highest
            // priority.
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(priority < 0 ? 0xFFFF : priority));
            continue;
        }
        if (command == FPS_RENDER_OUTPUT_MESSAGE) {
            output_.Reregister(e.GetString(), "RzCamera*");
            continue;
        }
        std::uint32_t bits = 0;
        if (ApplyCommandField(e, kFields, this) || !e.GetUInt32(&bits)) {
            continue;
        }
        // One entry is read three ways: bits for colours and masks, value for switches and
        // indexes, real for factors.
        const std::int32_t value = static_cast<std::int32_t>(bits);
        float real = 0.0f;
        e.GetFloat(&real);
        switch (command) {
        case FPS_RENDER_MAIN_WORLD:
            if (value) {
                MainWorld = CurrentWorld = world_;
            }
            break;
        case FPS_RENDER_EXAMPLE_WORLD:
            if (value) {
                ExampleRenderWorld = CurrentWorld = world_;
            }
            break;
        case FPS_RENDER_PRIORITY:
            // Linking again would only raise the count and keep the old priority, so the link is
            // dropped first.
            Unlink(render_);
            Link(render_, "RzCamera*", static_cast<std::uint16_t>(bits & 0xFFFF));
            break;
        case FPS_RENDER_CULL_MODE:
            if (value >= 0 && value <= 2) {
                cullMode_ = RZ_CULL_NONE + value;
            }
            break;
        case FPS_RENDER_SOURCE_BLEND: sourceBlend_ = BlendModeFromIndex(value); break;
        case FPS_RENDER_DESTINATION_BLEND: destinationBlend_ = BlendModeFromIndex(value); break;
        case FPS_RENDER_BACK_TO_FRONT:
            renderOrder_ = value == 1 ? RZ_SECTOR_ORDER_BACK_TO_FRONT : RZ_SECTOR_ORDER_FRONT_TO_BACK;
            break;
        case FPS_RENDER_SORT_ATOMICS:
            if (value == 0) {
                sectorAtomics_ = &FPSRender::DrawSectorAtomics;
            } else if (value == 1) {
                sectorAtomics_ = &FPSRender::DrawSectorAtomicsSorted;
            }
            break;
        case FPS_RENDER_PRELIT:
        case FPS_RENDER_LIGHT:
            worldFlags_.Set(world_, command == FPS_RENDER_PRELIT ? RZ_GEOMETRY_PRELIT : RZ_GEOMETRY_LIGHT, value != 0);
            break;
        case FPS_RENDER_LIGHTMAP_STYLE:
            if (world_ && RzpLightMapCountWorldLightMaps(world_) != 0) {
                // Only the low three bits choose the style: 9 counts as 1.
                RzpLightMapChooseRenderStyle(bits & 7, world_);
            }
            break;
        case FPS_RENDER_FOG_TYPE:
            if (value >= RZ_FOG_NONE && value < RZ_FOG_KINDS) {
                fogType_ = value;
            }
            break;
        case FPS_RENDER_CLEAR_COLOUR:
            // The value is packed as 0xAARRGGBB: 0x80FF4020 gives red 255, green 64, blue 32 and
            // alpha 128.
            clearColour_ = {static_cast<RzUInt8>(bits >> 16), static_cast<RzUInt8>(bits >> 8),
                            static_cast<RzUInt8>(bits), static_cast<RzUInt8>(bits >> 24)};
            break;
        case FPS_RENDER_CLEAR_IMAGE:
        case FPS_RENDER_CLEAR_DEPTH:
        case FPS_RENDER_CLEAR_STENCIL: {
            const std::uint32_t bit = command == FPS_RENDER_CLEAR_IMAGE   ? RZ_CAMERA_CLEAR_IMAGE
                                      : command == FPS_RENDER_CLEAR_DEPTH ? RZ_CAMERA_CLEAR_DEPTH
                                                                          : RZ_CAMERA_CLEAR_STENCIL;
            // Changes the bit of one buffer and keeps the others; with all three off, Render
            // clears nothing.
            clearFlags_ = value ? (clearFlags_ | bit) : (clearFlags_ & ~bit);
            break;
        }
        // The near plane always stays in front of the far one.
        case FPS_RENDER_NEAR_FACTOR:
            // Given in hundredths of the world's diagonal. With a far factor of 0.5, a value of 80
            // gives 0.8, which lies beyond it, and becomes 0.495.
            nearFactor_ = real * 0.01f;
            if (nearFactor_ > farFactor_) {
                nearFactor_ = farFactor_ * 0.99f;
            }
            break;
        case FPS_RENDER_FAR_FACTOR:
            farFactor_ = real * 0.01f;
            // Here too the near factor gives way: a far value of 20 with a near factor of 0.3
            // leaves 0.2 and 0.198.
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
    // Sent even when Render returned early, so receivers still get their turn with the same
    // camera.
    if (output_.IsRegistered()) {
        BroadcastMessage(CMessage{output_.GetEntry(), message->data});
    }
}

// Draws one frame. The camera belongs to the world only during this call: it is inserted first and
// withdrawn at the end, also when rendering cannot start.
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
    // A diagonal of 200 with factors 0.01 and 0.5 gives clip distances of 2 and 100.
    RzCameraSetNearDistance(camera, size * nearFactor_);
    RzCameraSetFarDistance(camera, size * farFactor_);
    world_->sectorOrder = renderOrder_;
    if (RzFrame *frame = RzCameraFrame(camera)) {
        RzFrameModellingMatrix(frame)->flags = 3;
    }
    if (RzCameraStartRender(camera)) {
        RzpLodAtmSetCamera(camera);
        const WorldRenderStates block = {cullMode_, sourceBlend_, destinationBlend_,
                                         vertexAlpha_, depthWrite_, depthTest_};
        // Carries the saved states from Begin to End, so the two calls must stay paired around the
        // drawing.
        std::int32_t saved[7];
        WorldRenderStatesBegin(block, fogType_, fogColour_, &fogDensity_, camera, fogDistance_, saved);
        (this->*worldPass_)(camera);
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
        RenderFrameOverlay(camera);
    }
    RzBspWorldWithdrawCamera(world_, camera);
}

// Sector geometry is drawn before the first atomic, so blended atomics mix with the finished world
// behind them.
void FPSRender::DrawPasses(RzCamera *camera, bool pvs) {
    PassData data = {this, pvs};
    if (drawSectors_) {
        RzCameraEachVisibleSector(camera, DrawSectorGeometry, &data);
    }
    if (drawAtomics_) {
        // DrawSectorAtomicPass reads the routine from shared, so it is set before each walk;
        // another renderer may have left its own there.
        shared.sectorAtomics = sectorAtomics_;
        RzCameraEachVisibleSector(camera, DrawSectorAtomicPass, &data);
    }
}

void FPSRender::DrawWorld(RzCamera *camera) { DrawPasses(camera, false); }

void FPSRender::DrawWorldPvs(RzCamera *camera) {
    RzFrame *frame = RzCameraFrame(camera);
    if (frame) {
        // Sets the sector of the viewpoint, on which the visibility tests in both passes depend.
        RzpPvsSelectViewSector(world_, &RzFrameWorldMatrix(frame)->pos);
    }
    DrawPasses(camera, true);
}

void FPSRender::DrawSectorAtomics(RzBspSector *sector) {
    EachVisibleAtomic(sector, [](RzDrawableAtomic *atomic) { atomic->render(atomic); });
}

// Draws one sector's visible atomics from far to near: they are collected in a list of pool nodes,
// copied to the array, sorted and drawn. The order holds within the sector only; between sectors
// the camera walk decides.
void FPSRender::DrawSectorAtomicsSorted(RzBspSector *sector) {
    shared.sectorList = nullptr;
    shared.sectorCount = 0;
    EachVisibleAtomic(sector, [](RzDrawableAtomic *atomic) {
        SortNode *node = shared.nodePool ? static_cast<SortNode *>(RzEntryPoolAlloc(shared.nodePool, 0)) : nullptr;
        // The frame number is already stored in the atomic, so no later sector draws it either.
        if (!node) {
            return;  // skipped this frame
        }
        node->distanceSquared = CameraDistanceSquared(atomic);
        node->atomic = atomic;
        node->next = shared.sectorList;
        shared.sectorList = node;
        shared.sectorCount += 1;
    });
    if (shared.sectorCount == 0) {
        return;
    }
    // The array grows to the exact need and keeps that size: 100 atomics against 64 entries give
    // 100, and a later sector of 80 fits.
    if (shared.sectorCount > shared.capacity) {
        // The result goes into its own variable, so a failure does not overwrite the only pointer
        // to the old array.
        SortNode **grown =
            static_cast<SortNode **>(RzRealloc(shared.array, shared.sectorCount * sizeof(SortNode *), 0));
        if (!grown) {
            // Out of memory: drawn unsorted this frame.
            for (SortNode *n = shared.sectorList; n;) {
                SortNode *next = n->next;
                n->atomic->render(n->atomic);
                RzEntryPoolFree(shared.nodePool, n);
                n = next;
            }
            shared.sectorList = nullptr;
            shared.sectorCount = 0;
            return;
        }
        shared.array = grown;
        shared.capacity = shared.sectorCount;
    }
    std::size_t i = 0;
    for (SortNode *n = shared.sectorList; n; n = n->next) {
        shared.array[i++] = n;
    }
    // Only the pointers move; atomics at equal distance come out in no fixed order.
    std::qsort(shared.array, shared.sectorCount, sizeof(SortNode *), FartherFirst);
    for (i = 0; i < shared.sectorCount; ++i) {
        shared.array[i]->atomic->render(shared.array[i]->atomic);
        // Each node goes back as soon as its atomic is drawn, so no node outlives the sector.
        RzEntryPoolFree(shared.nodePool, shared.array[i]);
    }
    shared.sectorList = nullptr;
    shared.sectorCount = 0;
}

