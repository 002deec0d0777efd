/*
 * Runs particles from a fixed pool: nodes pass from the free list to a global layer's list or a
 * group's list, are updated there, and are copied into particle tanks for drawing. A caller takes
 * a node with ParticleAlloc, fills it in and hands it to ParticleSubmit. ParticleRenderNormal
 * updates all lists and draws both global layers and the groups of layer 0; ParticleRenderAdditive
 * then draws the groups of layer 1 and flips the buffer index. That order matters, since filling
 * and drawing pick their tanks by the same index. Groups are reference counted and linked in one
 * ring per layer.
 */
#include "particlesystem.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "baframe.h"
#include "bacamera.h"
#include "bageomet.h"
#include "bamateri.h"
#include "barendst.h"
#include "batextur.h"
#include "frameloop.h"
#include "fysxstate.h"
#include "particlelifecurve.h"
#include "rzpptank.h"
#include "vector3.h"

namespace {

// Source and destination blend per layer: layer 0 blends over the scene, layer 1 adds to it.
const std::int32_t kLayerBlend[2][2] = {{RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA},
                                         {RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_ONE}};

ParticleNode nodes[PARTICLE_POOL_SIZE];
// Free nodes are chained through the same next field the particle lists use, so a node may be in
// only one chain at a time.
ParticleNode *freeList = nullptr;
ParticleList layers[2] = {};
// One entry point into each layer's circular chain of groups, null when the layer has none.
ParticleGroup *rings[2] = {nullptr, nullptr};
// Indexed by layer, then by buffer; only the tanks at bufferIndex are filled and drawn in a frame.
RzDrawableAtomic *globalTanks[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
std::int32_t bufferIndex = 0;

std::int32_t LayerIndex(std::int32_t layer) { return layer ? 1 : 0; }

RzSurfaceMaterial *TankMaterial(RzDrawableAtomic *tank) {
    return tank && tank->geometry ? RzMaterialArrayGet(&tank->geometry->materials, 0) : nullptr;
}

RzNamedTexture *TankTexture(RzDrawableAtomic *tank) {
    RzSurfaceMaterial *material = TankMaterial(tank);
    return material ? material->texture : nullptr;
}

void SetTankTexture(RzDrawableAtomic *tank, RzNamedTexture *texture) {
    if (RzSurfaceMaterial *material = TankMaterial(tank)) {
        RzSurfaceMaterialSetTexture(material, texture);
    }
}

// A tank of count particles on its own identity frame, drawn with vertex
// alpha and the blend pair; null when it cannot be made.
RzDrawableAtomic *CreateTank(std::int32_t count, std::uint32_t flags, RzNamedTexture *texture, std::int32_t source,
                             std::int32_t destination) {
    RzDrawableAtomic *tank = RzpPTankCreate(count, flags, 0);
    if (!tank) {
        return nullptr;
    }
    RzFrame *frame = RzFrameNew();
    if (!frame) {
        RzpPTankDestroy(tank);
        return nullptr;
    }
    RzDrawableAtomicAttachFrame(tank, frame);
    RzpPTankSetConstantTexCoords(tank, 0, 0, 1, 1);
    // A new tank holds no particles yet; the count stays 0 until a fill sets it.
    RzpPTankSetActiveCount(tank, 0);
    RzpPTankSetBlendModes(tank, source, destination);
    RzpPTankSetVertexAlpha(tank, 1);
    if (texture) {
        SetTankTexture(tank, texture);
    }
    return tank;
}

void DestroyTank(RzDrawableAtomic *&tank) {
    if (!tank) {
        return;
    }
    // The frame is fetched while the tank still exists, and deleted only after the tank that is
    // attached to it.
    RzFrame *frame = RzDrawableAtomicFrame(tank);
    SetTankTexture(tank, nullptr);
    RzpPTankDestroy(tank);
    if (frame) {
        RzFrameDelete(frame);
    }
    tank = nullptr;
}

void RenderTank(RzDrawableAtomic *tank) {
    if (tank) {
        RzDrawableAtomicRender(tank);
    }
}

void PushFree(ParticleNode *node) {
    // Clearing update means that a node which reached a list without a new one would be freed at
    // the next fill instead of running an old function.
    node->update = nullptr;
    node->group = nullptr;
    node->next = freeList;
    freeList = node;
}

// The node (its next already null) becomes the list's last.
void LinkAtTail(ParticleList &list, ParticleNode *node) {
    if (list.tail) {
        list.tail->next = node;
    } else {
        list.head = node;
    }
    list.tail = node;
    ++list.count;
}

// An update function may submit nodes into the very list being filled. They wait in the pending
// chain, uncounted, and so get their first update in the next pass rather than in this one.
void ListAppend(ParticleList &list, ParticleNode *node) {
    node->next = nullptr;
    if (list.filling) {
        // The fill rebuilds the list: the node joins after it.
        if (list.pendingTail) {
            list.pendingTail->next = node;
        } else {
            list.pendingHead = node;
        }
        list.pendingTail = node;
        return;
    }
    LinkAtTail(list, node);
}

ParticleNode *ListTakeHead(ParticleList &list) {
    ParticleNode *node = list.head;
    if (!node) {
        return nullptr;
    }
    list.head = node->next;
    // The tail must go with the last node, or the next append would link behind a node that has
    // left the list.
    if (!list.head) {
        list.tail = nullptr;
    }
    if (list.count > 0) {
        --list.count;
    }
    node->next = nullptr;
    return node;
}

void ListReset(ParticleList &list) { list = ParticleList{}; }

// Frees every node of a list (and its pending chain) to the pool.
void ListFreeAll(ParticleList &list) {
    for (ParticleNode *chain : {list.head, list.pendingHead}) {
        while (chain) {
            // PushFree overwrites next, so it is read first.
            ParticleNode *next = chain->next;
            PushFree(chain);
            chain = next;
        }
    }
    ListReset(list);
}

// Oldest node of the global layer holding more particles (additive on a
// tie), or null when that list is empty.
ParticleNode *ParticleSteal() {
    ParticleList &list = layers[0].count > layers[1].count ? layers[0] : layers[1];
    return ListTakeHead(list);
}

void RingLink(ParticleGroup *group, std::int32_t layer) {
    ParticleGroup *&ring = rings[LayerIndex(layer)];
    if (ring) {
        ring->InsertAfter(group);
    } else {
        ring = group;
    }
}

void RingUnlink(ParticleGroup *group) {
    ParticleGroup *&ring = rings[LayerIndex(group->layer)];
    // The entry pointer has to move off the group before it is unlinked. The ring is chosen by the
    // group's layer field, which must still hold the layer it was linked under.
    if (ring == group) {
        ring = group->IsAlone() ? nullptr : static_cast<ParticleGroup *>(group->Next());
    }
    group->Unlink();
}

void DestroyGroup(ParticleGroup *group) {
    RingUnlink(group);
    DestroyTank(group->tanks[0]);
    DestroyTank(group->tanks[1]);
    // Live particles go back to the pool here, since their nodes belong to the pool and outlive
    // the group.
    ListFreeAll(group->list);
    delete group;
}

// Calls each node's update 1 + steps times, frees the nodes that die and
// copies the survivors into the tank; the list then holds the survivors
// (count = survivors) followed by the nodes submitted meanwhile. Returns the
// number of particles written to the tank.
std::int32_t ParticleListUpdateAndFill(ParticleList &list, RzDrawableAtomic *tank, std::int32_t steps) {
    RzpPTankLock position = {nullptr, 0}, colour = {nullptr, 0}, size = {nullptr, 0}, rotation = {nullptr, 0};
    if (tank) {
        RzpPTankLockProperty(tank, &position, RZP_PTANK_POSITION, RZP_PTANK_LOCK_MARK);
        RzpPTankLockProperty(tank, &colour, RZP_PTANK_COLOUR, RZP_PTANK_LOCK_MARK);
        RzpPTankLockProperty(tank, &size, RZP_PTANK_SIZE, RZP_PTANK_LOCK_MARK);
        RzpPTankLockProperty(tank, &rotation, RZP_PTANK_ROTATION, RZP_PTANK_LOCK_MARK);
    }
    // Without a tank the capacity is 0: particles still age and die, but nothing is written.
    const std::int32_t capacity = tank ? RzpPTankOfAtomic(tank)->maxCount : 0;
    // The chain is taken off and the list emptied, so that survivors can be relinked one by one in
    // their old order.
    ParticleNode *chain = list.head;
    list.head = nullptr;
    list.tail = nullptr;
    list.count = 0;
    list.filling = 1;
    std::int32_t written = 0;
    while (chain) {
        ParticleNode *node = chain;
        chain = node->next;
        node->next = nullptr;
        // A node without an update function counts as dead. With steps = 2 a node is updated three
        // times, or fewer if it dies on the way.
        bool alive = node->update && node->update(node) != 0;
        for (std::int32_t i = 0; alive && i < steps; ++i) {
            alive = node->update(node) != 0;
        }
        if (!alive) {
            PushFree(node);
            continue;
        }
        // A survivor rejoins the list (the list is open for it alone).
        LinkAtTail(list, node);
        // Survivors beyond the tank's capacity stay in the list and go on living; they are just
        // not drawn.
        if (written < capacity) {
            const std::ptrdiff_t k = written;
            // A property whose lock gave no data is skipped. Strides are in bytes, hence the byte
            // pointers.
            if (position.data) {
                std::memcpy(static_cast<std::uint8_t *>(position.data) + k * position.stride, node->position,
                            sizeof(float) * 3);
            }
            if (colour.data) {
                std::memcpy(static_cast<std::uint8_t *>(colour.data) + k * colour.stride, node->colour, 4);
            }
            if (size.data) {
                float wh[2] = {node->width, node->height};
                std::memcpy(static_cast<std::uint8_t *>(size.data) + k * size.stride, wh, sizeof wh);
            }
            if (rotation.data) {
                std::memcpy(static_cast<std::uint8_t *>(rotation.data) + k * rotation.stride, &node->rotation,
                            sizeof(float));
            }
            ++written;
        }
    }
    // Must be cleared before the pending nodes are replayed, or ListAppend would put them straight
    // back into the pending chain.
    list.filling = 0;
    ParticleNode *pending = list.pendingHead;
    list.pendingHead = nullptr;
    list.pendingTail = nullptr;
    while (pending) {
        ParticleNode *next = pending->next;
        ListAppend(list, pending);
        pending = next;
    }
    if (tank) {
        RzpPTankUnlock(tank);
        RzpPTankSetActiveCount(tank, written);
        RzpPTankOfAtomic(tank)->updateBits |= RZP_PTANK_UPDATE_ACTIVE;
    }
    return written;
}

// Calls f for the groups of a layer, which must be 0 or 1 as it indexes rings directly. The loop
// ends on coming back to the first group, so f must leave that one linked.
template <typename F> void EachGroup(std::int32_t layer, F f) {
    ParticleGroup *first = rings[layer];
    if (!first) {
        return;
    }
    ParticleGroup *group = first;
    do {
        ParticleGroup *next = static_cast<ParticleGroup *>(group->Next());
        f(group);
        group = next;
    } while (group != first && rings[layer]);
}

void DetachList(ParticleList &list, const CCommandHandler *owner) {
    for (ParticleNode *chain : {list.head, list.pendingHead}) {
        for (ParticleNode *node = chain; node; node = node->next) {
            if (node->state.owner == owner) {
                // The node stays linked and is freed at its next update, as ParticleDeadUpdate
                // returns 0 without touching the owner.
                node->update = ParticleDeadUpdate;
            }
        }
    }
}

} // namespace

ParticleNode *ParticleGroup::TakeOldest() { return ListTakeHead(list); }

// Changes the texture in place only for a sole holder, since a shared group's other users would
// see it change too. False tells the caller to acquire another group; a texture that is already
// set succeeds even when shared.
bool ParticleGroup::SetTexture(RzNamedTexture *newTexture) {
    if (TankTexture(tanks[0]) == newTexture && texture == newTexture) {
        return true;
    }
    if (references > 1) {
        return false;
    }
    SetTankTexture(tanks[0], newTexture);
    SetTankTexture(tanks[1], newTexture);
    texture = newTexture;
    return true;
}

bool ParticleGroup::SetBlend(std::int32_t source, std::int32_t destination) {
    if (source == sourceBlend && destination == destinationBlend) {
        return true;
    }
    if (references > 1) {
        return false;
    }
    for (RzDrawableAtomic *tank : tanks) {
        if (tank) {
            RzpPTankSetBlendModes(tank, source, destination);
            // Vertex alpha is set again after the blend modes, in the same order as when the tank
            // was created.
            RzpPTankSetVertexAlpha(tank, 1);
        }
    }
    sourceBlend = source;
    destinationBlend = destination;
    return true;
}

void ParticleGroup::SetLayer(std::int32_t newLayer) {
    newLayer = LayerIndex(newLayer);
    if (newLayer == layer) {
        return;
    }
    // Unlinking comes first because it finds the ring through the old layer. Particles and tanks
    // move along with the group.
    RingUnlink(this);
    layer = newLayer;
    RingLink(this, newLayer);
}

// Kind 0 is the Y axis, 1 is X and 2 is Z; other kinds leave the group unchanged. Only the first
// two scale components are set.
void ParticleGroup::SetFacingAxis(std::int32_t kind, float scaleX, float scaleY) {
    static const float kAxes[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    if (kind < 0 || kind > 2) {
        return;
    }
    axisFacing = 1;
    std::memcpy(axis, kAxes[kind], sizeof axis);
    scale[0] = scaleX;
    scale[1] = scaleY;
}

void ParticleGroup::SetExtraRotation(float x, float y, float z, float degrees) {
    extraAxis[0] = x;
    extraAxis[1] = y;
    extraAxis[2] = z;
    extraAngle = degrees;
}

// Builds the matrix that turns a tank's particles about the facing axis towards the camera
// direction. For a unit axis, q is the part of at perpendicular to that axis. The rotation carries
// Z towards q: its axis r is Z cross q, and t, the Z part of q, serves as the cosine of the angle.
void ParticleGroup::BuildOrientation(const float at[3], RzAffineMatrix *out) const {
    const Vector3 a = {at[0], at[1], at[2]};
    const Vector3 n = {axis[0], axis[1], axis[2]};
    const Vector3 s = a.Cross(n);
    const Vector3 q = n.Cross(s);
    Vector3 r = {-q.y, q.x, 0.0f};
    r.Normalize();
    const float t = q.z;
    RzAffineMatrixSetIdentity(out);
    // When q lies along Z there is no usable rotation axis, and the identity stays.
    if (r.Length() >= 0.01f) {
        // Sine and cosine of half the angle, by the half-angle formulas: t = 0 gives 0.7071 for
        // both, a quarter turn. The roots need t within -1 to 1, hence unit-length at and axis
        // vectors. Together with r they form the quaternion expanded into the matrix below.
        const float u = std::sqrt((1.0f - t) * 0.5f);
        const float w = std::sqrt((1.0f + t) * 0.5f);
        const float x = r.x * u, y = r.y * u, z = r.z * u;
        const float k = 2.0f / (x * x + y * y + z * z + w * w);
        out->right = {1 - k * (y * y + z * z), k * (x * y + w * z), k * (x * z - w * y)};
        out->up = {k * (x * y - w * z), 1 - k * (z * z + x * x), k * (y * z + w * x)};
        out->at = {k * (x * z + w * y), k * (y * z - w * x), 1 - k * (y * y + x * x)};
        out->pos = {0, 0, 0};
        RzAffineMatrixClassify(out, nullptr);
    }
    if (t < 0.0f) {
        const RzV3d yAxis = {0, 1, 0};
        RzAffineMatrixRotateDegrees(out, &yAxis, 180.0f, RZ_COMBINE_BEFORE);
    }
    if (extraAngle != 0.0f) {
        const RzV3d e = {extraAxis[0], extraAxis[1], extraAxis[2]};
        RzAffineMatrixRotateDegrees(out, &e, extraAngle, RZ_COMBINE_BEFORE);
    }
    const RzV3d sc = {scale[0], scale[1], scale[2]};
    RzAffineMatrixScaleBy(out, &sc, RZ_COMBINE_BEFORE);
}

void ParticleGroup::Orient() {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    // Without a main camera the tanks keep the matrix they had.
    if (!frame) {
        return;
    }
    const RzAffineMatrix *camera = RzFrameWorldMatrix(frame);
    const float at[3] = {camera->at.x, camera->at.y, camera->at.z};
    RzAffineMatrix m;
    BuildOrientation(at, &m);
    // Both buffers get the matrix, so it is in place whichever one is filled next.
    for (RzDrawableAtomic *tank : tanks) {
        if (tank) {
            RzpPTankSetConstantMatrix(tank, &m);
        }
    }
}

// Creates the four global tanks and resets the pool; a repeated call replaces the tanks. All four
// are tried even after one fails, and the result is true only if all were made. Rings are emptied
// without destroying groups, so earlier groups must first go through ParticleGroupsFreeAll.
bool ParticleSystemStartup() {
    bool ok = true;
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        for (std::int32_t buffer = 0; buffer < 2; ++buffer) {
            DestroyTank(globalTanks[layer][buffer]);
            globalTanks[layer][buffer] = CreateTank(PARTICLE_POOL_SIZE, PARTICLE_TANK_FLAGS, nullptr,
                                                    kLayerBlend[layer][0], kLayerBlend[layer][1]);
            ok = ok && globalTanks[layer][buffer];
        }
    }
    rings[0] = rings[1] = nullptr;
    bufferIndex = 0;
    ParticleSystemLevelReset();
    return ok;
}

void ParticleSystemShutdown() {
    for (auto &layer : globalTanks) {
        for (RzDrawableAtomic *&tank : layer) {
            DestroyTank(tank);
        }
    }
}

void ParticleSystemLevelReset() {
    freeList = nullptr;
    // Pushed from the last to the first, so nodes[0] is handed out first.
    for (std::int32_t i = PARTICLE_POOL_SIZE - 1; i >= 0; --i) {
        PushFree(&nodes[i]);
    }
    // The lists are only reset, not freed: their nodes are already back in the pool, and pushing
    // them twice would corrupt the free list. Groups themselves survive with empty lists.
    ListReset(layers[0]);
    ListReset(layers[1]);
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        EachGroup(layer, [](ParticleGroup *group) { ListReset(group->list); });
    }
}

// Destroys groups whatever their reference counts, so holders must forget their pointers and not
// call ParticleGroupRelease on them afterwards.
void ParticleGroupsFreeAll() {
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        while (rings[layer]) {
            DestroyGroup(rings[layer]);
        }
    }
}

// Takes a node for a group, or for the global layers when group is null. A group at its limit
// recycles its own oldest node: with limit 10 and 10 listed, one leaves and submitting it makes 10
// again. With the pool empty, the group's oldest goes first, then the oldest of the fuller global
// layer. Other fields keep old values, so the caller must set update, layer and state, and must
// submit the node or it stays out of every list until a level reset.
ParticleNode *ParticleAlloc(ParticleGroup *group) {
    ParticleNode *node = nullptr;
    if (freeList) {
        if (group && group->list.count >= group->limit) {
            node = group->TakeOldest();
        }
        if (!node) {
            node = freeList;
            freeList = node->next;
        }
    } else if (group && group->list.head) {
        node = group->TakeOldest();
    } else {
        node = ParticleSteal();
    }
    if (!node) {
        return nullptr;
    }
    node->next = nullptr;
    node->group = group;
    return node;
}

void ParticleSubmit(ParticleNode *node) {
    if (!node) {
        return;
    }
    // The group decides when there is one; the node's layer counts only for nodes without a group.
    ListAppend(node->group ? node->group->list : layers[LayerIndex(node->layer)], node);
}

// Shares a group in the layer that has the same texture and blend pair, adding a reference; that
// group keeps its own limit and tank flags. Otherwise it makes a new one with a single reference,
// its limit clamped to 1 up to the pool size, so a maximum of 0 becomes 1. The caller owes one
// ParticleGroupRelease either way.
ParticleGroup *ParticleGroupAcquire(std::int32_t maximum, std::uint32_t dataFlags, RzNamedTexture *texture,
                                    std::int32_t source, std::int32_t destination, std::int32_t layer) {
    layer = LayerIndex(layer);
    ParticleGroup *found = nullptr;
    EachGroup(layer, [&](ParticleGroup *group) {
        if (!found && group->texture == texture && group->sourceBlend == source &&
            group->destinationBlend == destination) {
            found = group;
        }
    });
    if (found) {
        ++found->references;
        return found;
    }
    ParticleGroup *group = new (std::nothrow) ParticleGroup;
    if (!group) {
        return nullptr;
    }
    group->limit = maximum > PARTICLE_POOL_SIZE ? PARTICLE_POOL_SIZE : (maximum < 1 ? 1 : maximum);
    for (RzDrawableAtomic *&tank : group->tanks) {
        tank = CreateTank(group->limit, dataFlags, texture, source, destination);
        if (!tank) {
            // The group is not in a ring yet, so destroying whichever tank was made and deleting
            // it is enough.
            DestroyTank(group->tanks[0]);
            DestroyTank(group->tanks[1]);
            delete group;
            return nullptr;
        }
    }
    group->references = 1;
    group->texture = texture;
    group->sourceBlend = source;
    group->destinationBlend = destination;
    group->layer = layer;
    // Linked last, so that a search of the ring finds only finished groups.
    RingLink(group, layer);
    return group;
}

// The last release destroys the group with its tanks and returns its live particles to the pool.
void ParticleGroupRelease(ParticleGroup *group) {
    if (!group) {
        return;
    }
    if (--group->references > 0) {
        return;
    }
    DestroyGroup(group);
}

void ParticleDetachOwner(const CCommandHandler *owner) {
    // Nodes without an owner would match null and be killed, so null is ignored.
    if (!owner) {
        return;
    }
    DetachList(layers[0], owner);
    DetachList(layers[1], owner);
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        EachGroup(layer, [owner](ParticleGroup *group) { DetachList(group->list, owner); });
    }
}

// Updates all lists and fills the current buffer's tanks. A step count of 2 gives three updates
// per particle; a negative one counts as 0 and gives one.
void ParticleUpdateAll(std::int32_t stepCount) {
    const std::int32_t steps = stepCount < 0 ? 0 : stepCount;
    ParticleListUpdateAndFill(layers[0], globalTanks[0][bufferIndex], steps);
    ParticleListUpdateAndFill(layers[1], globalTanks[1][bufferIndex], steps);
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        EachGroup(layer, [steps](ParticleGroup *group) {
            if (group->axisFacing) {
                group->Orient();
            }
            ParticleListUpdateAndFill(group->list, group->tanks[bufferIndex], steps);
        });
    }
}

void ParticleRenderNormal(RzCamera *) {
    // The physics manager's step count of the last running tick: it keeps its
    // value while the game is paused or frozen.
    ParticleUpdateAll(Fysx().FysxStepCount);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    // The cull mode is put back at the end, while the depth settings made above stay in force.
    const std::int32_t cull = RzRenderStateGetInt(RZ_RS_CULL_MODE);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    // Drawn after the update, which has just filled these same tanks. Layer 1's global tank is
    // drawn here as well; only its groups wait for ParticleRenderAdditive.
    RenderTank(globalTanks[0][bufferIndex]);
    RenderTank(globalTanks[1][bufferIndex]);
    EachGroup(0, [](ParticleGroup *group) { RenderTank(group->tanks[bufferIndex]); });
    RzRenderStateSetInt(RZ_RS_CULL_MODE, cull);
}

void ParticleRenderAdditive(RzCamera *camera) {
    if (camera && RzCameraStartRender(camera)) {
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
        const RzRenderStateId saved[6] = {RZ_RS_TEXTURE_FILTER, RZ_RS_FOG_ENABLE,   RZ_RS_DEPTH_TEST,
                                          RZ_RS_DEPTH_WRITE,    RZ_RS_VERTEX_ALPHA, RZ_RS_CULL_MODE};
        // Read after the two depth settings above, so restoring them leaves the depth test on and
        // depth writing off.
        std::int32_t values[6];
        for (int i = 0; i < 6; ++i) {
            values[i] = RzRenderStateGetInt(saved[i]);
        }
        RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
        RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
        RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
        EachGroup(1, [](ParticleGroup *group) { RenderTank(group->tanks[bufferIndex]); });
        for (int i = 0; i < 6; ++i) {
            RzRenderStateSetInt(saved[i], values[i]);
        }
        RzCameraFinishRender(camera);
    }
    // Outside the camera test, so the buffers alternate even when nothing could be drawn. Calling
    // this twice in a frame would bring back the same tanks for the next fill.
    bufferIndex ^= 1;
}

const ParticleList &ParticleLayerList(std::int32_t layer) { return layers[LayerIndex(layer)]; }
ParticleGroup *ParticleGroupRing(std::int32_t layer) { return rings[LayerIndex(layer)]; }
// Counts by walking the whole free list, so the cost grows with the number of free nodes.
std::int32_t ParticleFreeCount() {
    std::int32_t n = 0;
    for (const ParticleNode *node = freeList; node; node = node->next) {
        ++n;
    }
    return n;
}
std::int32_t ParticleBufferIndex() { return bufferIndex; }
RzDrawableAtomic *ParticleGlobalTank(std::int32_t layer, std::int32_t buffer) {
    return globalTanks[LayerIndex(layer)][buffer ? 1 : 0];
}
