/*
 * Simulates and draws sprayed particles in fixed-size chunks, each with its own particle tank for
 * drawing and a parallel entry in states_ for motion and animation. Resize makes the chunks, which
 * move between an empty list and an in-use list as particles are born and die. Emit fills slots
 * through Spawn, Update ages and moves them once per call, and Render draws the in-use chunks. A
 * particle may pass through two phases, with property groups 0 and 1 for the first and 2 and 3 for
 * the second. Rescale must follow a change of counts or rate, since bursts read the scaled values.
 */
#include "partspraysystem.h"

#include <cmath>
#include <cstring>

#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "barendst.h"
#include "fwmath.h"
#include "rzpptank.h"
#include "plcore/bamemory.h"

namespace {

const RzMemoryHint kHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0);
const RzUInt32 kTankFlags = 0x83u | RZP_PTANK_SIZE;  // position, colour, corners, size
const float kTwoPi = 6.2831855f;

// Frame grids: columns × rows.
const std::uint8_t kGrids[7][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 8}, {8, 8}};

// Allocations of the per-chunk arrays are rounded up to 16 bytes.
std::size_t Rounded(std::size_t bytes) { return (bytes + 15) & ~static_cast<std::size_t>(15); }

// Gives 0..n−1, and 0 for n = 0, so an unset range means no random part and no division by zero.
std::int32_t RandMod(std::uint32_t n) { return n ? static_cast<std::int32_t>(static_cast<std::uint32_t>(RandWrapper()) % n) : 0; }

float Clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

RzV3d Add(const RzV3d &a, const RzV3d &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RzV3d Scale(const RzV3d &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(const RzV3d &a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
RzV3d Cross(const RzV3d &a, const RzV3d &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Tank data is reached by byte stride, not by indexing a typed array, because each property's
// stride comes from the tank's lock.
template <typename T> T *At(std::uint8_t *base, std::int32_t stride, std::int32_t slot) {
    return reinterpret_cast<T *>(base + static_cast<std::ptrdiff_t>(stride) * slot);
}

} // namespace

float RandUnit() { return static_cast<float>(RandWrapper()) / 32767.0f; }

// ---------------------------------------------------------------------------
// Properties

PartSprayProps::PartSprayProps() {
    // The groups come in pairs per phase: an even one holds the values set when the phase starts,
    // the odd one after it the targets or rates for the rest of that phase.
    std::memset(groups, 0, sizeof groups);
    for (PartSprayPropertyGroup &g : groups) {
        g.drag = 1.0f;  // no drag given
        g.packed = RzRGBA{0, 0, 0, 0};
    }
    // Group 0 has every property switched on because EmitParticle zeroes a new particle's state
    // and relies on this group to fill it. The other groups change nothing until their bits are
    // set.
    groups[0].bits = PART_SPRAY_ALL;
}

void PartSprayProps::Rescale() {
    // Counts and scale both come from level data: their product may pass
    // the counts' range, which is clamped rather than cast.
    scaledEmitBase = SaturatedFloatCast<std::uint32_t>(static_cast<float>(emitBase) * rateScale);
    scaledEmitExtra = SaturatedFloatCast<std::uint32_t>(static_cast<float>(emitExtra) * rateScale);
    scaledChildBase = SaturatedFloatCast<std::uint32_t>(static_cast<float>(childBase) * rateScale);
    scaledChildExtra = SaturatedFloatCast<std::uint32_t>(static_cast<float>(childExtra) * rateScale);
}

// An index above 6 leaves the old grid in place. Index 3 gives 2 columns and 4 rows, so 8 frames,
// each 0.5 wide and 0.25 high in texture coordinates.
bool PartSprayProps::SetFrameGrid(std::uint32_t index) {
    if (index > 6) {
        return false;
    }
    columns = kGrids[index][0];
    frameCount = columns * kGrids[index][1];
    invColumns = 1.0f / static_cast<float>(columns);
    invRows = 1.0f / static_cast<float>(kGrids[index][1]);
    return true;
}

void PartSprayProps::GetFrameRect(std::uint32_t n, float out[4]) const {
    // A frame past the end shows the last one. Frames run along rows: in a grid of 2 × 4, frame 5
    // is column 1, row 2, giving left 0.5, top 0.5, right 1, bottom 0.75.
    if (n >= frameCount) {
        n = frameCount - 1;
    }
    const std::uint32_t column = n % columns;
    const std::uint32_t row = n / columns;
    out[0] = static_cast<float>(column) * invColumns;
    out[1] = static_cast<float>(row) * invRows;
    out[2] = static_cast<float>(column + 1) * invColumns;
    out[3] = static_cast<float>(row + 1) * invRows;
}

// ---------------------------------------------------------------------------
// Chunks and their lists

PartSpraySystem::~PartSpraySystem() {
    for (std::int32_t i = 0; i < chunkCount_; ++i) {
        DeleteChunk(chunks_[i]);
        RzEngineFree(states_[i].particles);
        RzEngineFree(states_[i].frames);
    }
    RzEngineFree(chunks_);
    RzEngineFree(states_);
}

// Reads props.texture and the blend members, so these must be up to date before the call. NewChunk
// uses it for chunks made later and SetTexture for those that exist.
void PartSpraySystem::SetupChunkTank(PartSprayChunk *chunk) {
    RzpPTankSetVertexAlpha(chunk->tank, 1);
    RzpPTankSetBlendModes(chunk->tank, sourceBlend_, destinationBlend_);
    RzSurfaceMaterial *material = chunk->tank->geometry ? RzMaterialArrayGet(&chunk->tank->geometry->materials, 0)
                                                        : nullptr;
    if (material) {
        RzSurfaceMaterialSetTexture(material, props.texture);
    }
}

PartSprayChunk *PartSpraySystem::NewChunk(std::int32_t index, std::int32_t capacity) {
    // Zeroed memory lets DeleteChunk take a half-built chunk. Each step below runs only if the one
    // before it worked, so a frame is never created without a tank to attach it to.
    PartSprayChunk *chunk = static_cast<PartSprayChunk *>(RzCalloc(1, sizeof(PartSprayChunk), kHint));
    if (!chunk) {
        return nullptr;
    }
    chunk->index = index;
    chunk->capacity = capacity;
    chunk->alive = static_cast<std::uint8_t *>(RzCalloc(static_cast<std::size_t>(capacity), 1, kHint));
    chunk->ages = static_cast<std::uint32_t *>(RzCalloc(static_cast<std::size_t>(capacity), sizeof(std::uint32_t), kHint));
    chunk->tank = chunk->alive && chunk->ages ? RzpPTankCreate(capacity, kTankFlags, 0) : nullptr;
    RzFrame *frame = chunk->tank ? RzFrameNew() : nullptr;
    if (!frame) {
        DeleteChunk(chunk);
        return nullptr;
    }
    RzDrawableAtomicAttachFrame(chunk->tank, frame);
    RzpPTankSetActiveCount(chunk->tank, capacity);  // every slot is drawn; dead ones at size 0
    RzpPTankLock lock;
    // Since the tank draws all its slots, a free slot has to have size 0. Kill keeps to the same
    // rule when a particle dies.
    if (RzpPTankLockProperty(chunk->tank, &lock, RZP_PTANK_SIZE, RZP_PTANK_LOCK_MARK)) {
        for (std::int32_t i = 0; i < capacity; ++i) {
            float *size = At<float>(static_cast<std::uint8_t *>(lock.data), lock.stride, i);
            size[0] = size[1] = 0.0f;
        }
        RzpPTankUnlock(chunk->tank);
    }
    SetupChunkTank(chunk);
    return chunk;
}

// Frees only what the chunk itself owns. The caller must first take it off its list and must free
// its particle and frame arrays in states_ separately.
void PartSpraySystem::DeleteChunk(PartSprayChunk *chunk) {
    if (!chunk) {
        return;
    }
    if (chunk->tank) {
        // Fetched while the tank still exists, as the frame can no longer be asked for once the
        // tank is destroyed.
        RzFrame *frame = RzDrawableAtomicFrame(chunk->tank);
        RzpPTankDestroy(chunk->tank);
        if (frame) {
            RzFrameDelete(frame);
        }
    }
    RzEngineFree(chunk->alive);
    RzEngineFree(chunk->ages);
    RzEngineFree(chunk);
}

// A chunk without a predecessor is either the head of one of the two lists or on neither, so
// comparing with both heads finds the pointer to move. The links are cleared so that the chunk can
// be pushed again.
void PartSpraySystem::ListRemove(PartSprayChunk *chunk) {
    if (chunk->previous) {
        chunk->previous->next = chunk->next;
    } else if (inUse_ == chunk) {
        inUse_ = chunk->next;
    } else if (empty_ == chunk) {
        empty_ = chunk->next;
    }
    if (chunk->next) {
        chunk->next->previous = chunk->previous;
    }
    chunk->next = chunk->previous = nullptr;
}

// The chunk must be off both lists first, as its old links are overwritten here.
void PartSpraySystem::PushFront(PartSprayChunk **list, PartSprayChunk *chunk) {
    chunk->previous = nullptr;
    chunk->next = *list;
    if (*list) {
        (*list)->previous = chunk;
    }
    *list = chunk;
}

// Changes the number of slots while keeping the chunks whose index and size stay the same, with
// their live particles. With a chunk size of C, going from C + 1 to C + 2 keeps chunk 0 and
// replaces chunk 1, whose particle is lost.
bool PartSpraySystem::Resize(std::int32_t capacity) {
    if (capacity < 0) {
        return false;
    }
    if (capacity == capacity_) {
        return true;
    }
    // Rounds up, so that a remainder gets a smaller last chunk: C + 1 slots make one chunk of C
    // and one of 1.
    const std::int32_t count = (capacity + PART_SPRAY_CHUNK_SIZE - 1) / PART_SPRAY_CHUNK_SIZE;
    auto sizeOf = [capacity](std::int32_t k) {
        const std::int32_t rest = capacity - k * PART_SPRAY_CHUNK_SIZE;
        return rest < PART_SPRAY_CHUNK_SIZE ? rest : PART_SPRAY_CHUNK_SIZE;
    };
    // Everything new is made first, so running out of memory changes nothing.
    PartSprayChunk **chunks = count ? static_cast<PartSprayChunk **>(RzCalloc(static_cast<std::size_t>(count), sizeof(PartSprayChunk *), kHint)) : nullptr;
    PartSprayChunkStates *states = count ? static_cast<PartSprayChunkStates *>(RzCalloc(static_cast<std::size_t>(count), sizeof(PartSprayChunkStates), kHint)) : nullptr;
    bool ok = count == 0 || (chunks && states);
    for (std::int32_t k = 0; ok && k < count; ++k) {
        const bool keep = k < chunkCount_ && chunks_[k]->capacity == sizeOf(k);
        if (keep) {
            // A kept chunk is shared between the old and new arrays until the commit, at the same
            // position, so its index still finds its own entry in states_.
            chunks[k] = chunks_[k];
            states[k] = states_[k];
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(sizeOf(k));
        chunks[k] = NewChunk(k, sizeOf(k));
        states[k].particles = static_cast<PartSprayParticleState *>(RzCalloc(1, Rounded(n * sizeof(PartSprayParticleState)), kHint));
        states[k].frames = static_cast<PartSprayFrameState *>(RzCalloc(1, Rounded(n * sizeof(PartSprayFrameState)), kHint));
        ok = chunks[k] && states[k].particles && states[k].frames;
    }
    if (!ok) {
        // Undoes only what this call made. Kept chunks still belong to the old arrays and are
        // skipped, and entries the loop did not reach are still zero.
        for (std::int32_t k = 0; chunks && states && k < count; ++k) {
            if (k < chunkCount_ && chunks[k] == chunks_[k]) {
                continue;
            }
            DeleteChunk(chunks[k]);
            RzEngineFree(states[k].particles);
            RzEngineFree(states[k].frames);
        }
        RzEngineFree(chunks);
        RzEngineFree(states);
        return false;
    }
    // Commit: dropped and replaced chunks go with their arrays.
    for (std::int32_t k = 0; k < chunkCount_; ++k) {
        if (k < count && chunks[k] == chunks_[k]) {
            continue;
        }
        // The chunk may be on either list, and would leave a dangling link there if it were
        // deleted first.
        ListRemove(chunks_[k]);
        DeleteChunk(chunks_[k]);
        RzEngineFree(states_[k].particles);
        RzEngineFree(states_[k].frames);
    }
    for (std::int32_t k = 0; k < count; ++k) {
        if (k >= chunkCount_ || chunks[k] != chunks_[k]) {
            PushFront(&empty_, chunks[k]);
        }
    }
    // Frees just the two pointer tables; the kept chunks and their arrays live on through the
    // copies in the new ones.
    RzEngineFree(chunks_);
    RzEngineFree(states_);
    chunks_ = chunks;
    states_ = states;
    chunkCount_ = count;
    capacity_ = capacity;
    return true;
}

// Prefers a chunk already in use, which keeps the number of tanks to draw low. An empty chunk
// moves to the in-use list before it holds a particle, so the caller has to fill a slot in it.
// Null means that every slot is taken.
PartSprayChunk *PartSpraySystem::AcquireChunk() {
    for (PartSprayChunk *chunk = inUse_; chunk; chunk = chunk->next) {
        if (chunk->live < chunk->capacity) {
            return chunk;
        }
    }
    PartSprayChunk *chunk = empty_;
    if (chunk) {
        ListRemove(chunk);
        PushFront(&inUse_, chunk);
    }
    return chunk;
}

void PartSpraySystem::Lock(PartSprayChunk *chunk) {
    // Locks nest: Update holds a chunk while a burst may come back to it. Only the outermost call
    // locks the tank and fetches the pointers, which are good until the matching last Unlock.
    if (chunk->lockCount++ > 0) {
        return;
    }
    RzpPTankLock lock;
    RzpPTankLockProperty(chunk->tank, &lock, RZP_PTANK_POSITION, RZP_PTANK_LOCK_MARK);
    chunk->position = static_cast<std::uint8_t *>(lock.data);
    chunk->positionStride = lock.stride;
    RzpPTankLockProperty(chunk->tank, &lock, RZP_PTANK_COLOUR, RZP_PTANK_LOCK_MARK);
    chunk->colour = static_cast<std::uint8_t *>(lock.data);
    chunk->colourStride = lock.stride;
    RzpPTankLockProperty(chunk->tank, &lock, RZP_PTANK_SIZE, RZP_PTANK_LOCK_MARK);
    chunk->size = static_cast<std::uint8_t *>(lock.data);
    chunk->sizeStride = lock.stride;
    RzpPTankLockProperty(chunk->tank, &lock, RZP_PTANK_VERTEX_TEXRECT, RZP_PTANK_LOCK_MARK);
    chunk->corners = static_cast<std::uint8_t *>(lock.data);
    chunk->cornersStride = lock.stride;
}

void PartSpraySystem::Unlock(PartSprayChunk *chunk) {
    if (chunk && chunk->lockCount > 0 && --chunk->lockCount == 0) {
        RzpPTankUnlock(chunk->tank);
    }
}

// ---------------------------------------------------------------------------
// Emission

bool PartSpraySystem::Spawn(PartSprayChunk **locked, const PartSprayChunk *parent, std::int32_t parentSlot,
                            float frames) {
    PartSprayChunk *chunk = AcquireChunk();
    if (!chunk) {
        return false;
    }
    // Keeps at most one chunk locked besides the parent's, and passes the lock on when a burst
    // runs over into another chunk. The parent's lock belongs to Update and is not released here.
    if (chunk != *locked && chunk != parent) {
        if (*locked && *locked != parent) {
            Unlock(*locked);
        }
        Lock(chunk);
        *locked = chunk;
    }
    // The search needs no bound because AcquireChunk returns only chunks with fewer live particles
    // than slots.
    std::int32_t slot = 0;
    while (chunk->alive[slot]) {
        ++slot;
    }
    if (!parent) {
        const float left = EmitParticle(chunk, slot);
        PickFrame(chunk, slot, 0);
        SetupFrameAnimation(chunk, slot, 0, left);
    } else {
        // A child: the parent's age plus a draw, its place, look and state.
        PartSprayChunk *p = const_cast<PartSprayChunk *>(parent);
        // The parent is at phaseAge now, so the child's next age is already past it and the child
        // does not burst in turn.
        chunk->ages[slot] = p->ages[parentSlot] + static_cast<std::uint32_t>(RandMod(props.childAgeRange));
        *At<RzV3d>(chunk->position, chunk->positionStride, slot) = *At<RzV3d>(p->position, p->positionStride, parentSlot);
        *At<RzRGBA>(chunk->colour, chunk->colourStride, slot) = *At<RzRGBA>(p->colour, p->colourStride, parentSlot);
        std::memcpy(At<float>(chunk->size, chunk->sizeStride, slot), At<float>(p->size, p->sizeStride, parentSlot), 8);
        PartSprayParticleState &state = states_[chunk->index].particles[slot];
        state = states_[p->index].particles[parentSlot];
        // PhaseChange leaves the parent's cone in the members for this burst, so each child draws
        // its own direction in it, at the speed the parent had before the change.
        if (coneSet_) {
            // Azimuth and elevation within the parent's cone.
            const float azimuth = kTwoPi * RandUnit();
            const float elevation = props.childConeMin + RandUnit() * (props.childConeMax - props.childConeMin);
            const RzV3d around = Add(Scale(coneSide_, std::cos(azimuth)), Scale(coneOther_, std::sin(azimuth)));
            state.velocity = Scale(Add(Scale(coneAxis_, std::cos(elevation)), Scale(around, std::sin(elevation))), coneLength_);
        }  // else the parent's velocity, copied with the state
        // Start values come before the deltas, since ApplyDelta works out its rates from the
        // values it finds.
        ApplyStart(chunk, slot, props.groups[2], false, false);
        ApplyDelta(chunk, slot, props.groups[3], frames);
        std::memcpy(At<float>(chunk->corners, chunk->cornersStride, slot), At<float>(p->corners, p->cornersStride, parentSlot), 16);
        states_[chunk->index].frames[slot] = states_[p->index].frames[parentSlot];
        PickFrame(chunk, slot, 1);
        SetupFrameAnimation(chunk, slot, 1, frames);
    }
    chunk->alive[slot] = 1;
    ++chunk->live;
    return true;
}

std::uint32_t PartSpraySystem::BurstSize(std::uint32_t base, std::uint32_t extra) const {
    if (!props.enabled || (base == 0 && extra == 0)) {
        return 0;
    }
    // Both ends are included: base 5 with extra 3 gives 5 to 8.
    return extra ? base + static_cast<std::uint32_t>(RandMod(extra + 1)) : base;
}

void PartSpraySystem::Emit() {
    const std::uint32_t count = BurstSize(props.scaledEmitBase, props.scaledEmitExtra);
    // Spawn keeps this up to date as chunks fill, so one lock serves a whole run of particles, and
    // the last one is released after the loop.
    PartSprayChunk *locked = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!Spawn(&locked, nullptr, 0, 1.0f)) {
            break;  // every slot taken: the burst ends (and the lock goes below)
        }
    }
    Unlock(locked);
}

float PartSpraySystem::EmitParticle(PartSprayChunk *chunk, std::int32_t slot) {
    RzV3d position = props.position;
    const RzV3d *axes[3] = {&props.right, &props.up, &props.at};
    for (int k = 0; k < 3; ++k) {
        if (props.jitter[k] != 0.0f) {
            // Moves the start point by up to half the jitter either way along that axis: a jitter
            // of 2 gives −1 to 1.
            position = Add(position, Scale(*axes[k], (RandUnit() - 0.5f) * props.jitter[k]));
        }
    }
    *At<RzV3d>(chunk->position, chunk->positionStride, slot) = position;
    // The direction starts as up, leans towards right by at most half of coneRight, then towards
    // at by at most half of coneAt. Angles are in radians.
    RzV3d d = props.up;
    if (props.coneRight != 0.0f) {
        const float theta = (RandUnit() - 0.5f) * props.coneRight;
        d = Add(Scale(props.up, std::cos(theta)), Scale(props.right, std::sin(theta)));
    }
    if (props.coneAt != 0.0f) {
        const float phi = (RandUnit() - 0.5f) * props.coneAt;
        d = Add(Scale(d, std::cos(phi)), Scale(props.at, std::sin(phi)));
    }
    PartSprayParticleState &state = states_[chunk->index].particles[slot];
    std::memset(&state, 0, sizeof state);
    // Holds only the direction for now; ApplyStart with group 0 scales it by the drawn speed.
    state.velocity = d;
    std::uint32_t age = static_cast<std::uint32_t>(RandMod(props.lifeRange));
    // Update looks for an age exactly equal to phaseAge, so a particle starting beyond it would
    // miss its phase change. With phaseAge 10, a draw of 14 becomes 9 and the change comes at the
    // next update.
    if (props.phaseFlag && age >= props.phaseAge) {
        age = props.phaseAge - 1;
    }
    chunk->ages[slot] = age;
    PartSprayFrameState &frame = states_[chunk->index].frames[slot];
    std::memset(&frame, 0, sizeof frame);
    ApplyStart(chunk, slot, props.groups[0], true, true);
    // The first phase ends at phaseAge if that falls within the life, otherwise at death. With
    // phaseAge 30 and a starting age of 9, the deltas are spread over 21 frames.
    const std::uint32_t boundary = props.phaseFlag && props.phaseAge <= props.MaxLife() ? props.phaseAge : props.MaxLife();
    const std::int64_t left = static_cast<std::int64_t>(boundary) - age;
    // At least 1, because the rates are divided by it.
    const float frames = left > 0 ? static_cast<float>(left) : 1.0f;
    ApplyDelta(chunk, slot, props.groups[1], frames);
    return frames;
}

// Sets the starting values of a phase for the properties whose bits are on, leaving the others as
// they are. With replace the speed sets the velocity; without it, it is added along the current
// direction.
void PartSpraySystem::ApplyStart(PartSprayChunk *chunk, std::int32_t slot, const PartSprayPropertyGroup &group,
                                 bool replace, bool keepDirection) {
    PartSprayParticleState &state = states_[chunk->index].particles[slot];
    if (group.bits & PART_SPRAY_SPEED) {
        const float s = group.speed + (group.speedSpread != 0.0f ? RandUnit() * group.speedSpread : 0.0f);
        RzV3d direction = state.velocity;
        const float length = Length(direction);
        // Normalising makes the group's speed an absolute amount. A particle at rest has no
        // direction, so it gains nothing.
        if (!keepDirection && length != 0.0f) {
            direction = Scale(direction, 1.0f / length);
        }
        state.velocity = replace ? Scale(direction, s) : Add(state.velocity, Scale(direction, s));
    }
    if (group.bits & PART_SPRAY_GRAVITY) {
        state.gravity = group.gravity;
    }
    if (group.bits & PART_SPRAY_DRAG) {
        state.drag = group.drag;
    }
    if (group.bits & PART_SPRAY_COLOUR) {
        RzRGBA &colour = *At<RzRGBA>(chunk->colour, chunk->colourStride, slot);
        const std::uint32_t *c = group.channels;
        // The channels are pairs of base and spread, in the order red, green, blue, alpha. If any
        // spread is set, each channel draws base ± spread: 200 with spread 100 runs from 100 to
        // 300 and is cut at 255. With no spread, the packed colour is used as it is.
        if (c[1] || c[3] || c[5] || c[7]) {
            RzUInt8 v[4];
            for (int k = 0; k < 4; ++k) {
                v[k] = static_cast<RzUInt8>(Clamp255(std::trunc((2.0f * RandUnit() - 1.0f) * static_cast<float>(c[2 * k + 1]) +
                                                                 static_cast<float>(c[2 * k]))));
            }
            colour = RzRGBA{v[0], v[1], v[2], v[3]};
        } else {
            colour = group.packed;
        }
    }
    if (group.bits & PART_SPRAY_SIZE) {
        float *size = At<float>(chunk->size, chunk->sizeStride, slot);
        // The spread only adds: size 2 with spread 1 gives 2 to 3. Both sides get the same value,
        // so particles start square.
        size[0] = size[1] = group.size + (group.sizeSpread != 0.0f ? RandUnit() * group.sizeSpread : 0.0f);
    }
}

void PartSpraySystem::ApplyDelta(PartSprayChunk *chunk, std::int32_t slot, const PartSprayPropertyGroup &group,
                                 float frames) {
    PartSprayParticleState &state = states_[chunk->index].particles[slot];
    // Integrate and AdvanceFrame consult these bits, so a property missing from this group stays
    // constant for the phase.
    state.bits = group.bits;
    if (group.bits & PART_SPRAY_SPEED) {
        // Already a change per update, unlike gravity, drag, colour and size, which are targets
        // divided by the frames left.
        state.speedChange = group.speed + (group.speedSpread != 0.0f ? RandUnit() * group.speedSpread : 0.0f);
    }
    if (group.bits & PART_SPRAY_GRAVITY) {
        state.gravityChange = (group.gravity - state.gravity) / frames;
    }
    state.dragChange = (group.bits & PART_SPRAY_DRAG) ? (group.drag - state.drag) / frames : 0.0f;
    if (group.bits & PART_SPRAY_COLOUR) {
        const RzRGBA colour = *At<RzRGBA>(chunk->colour, chunk->colourStride, slot);
        const RzUInt8 start[4] = {colour.red, colour.green, colour.blue, colour.alpha};
        for (int k = 0; k < 4; ++k) {
            const float spread = static_cast<float>(group.channels[2 * k + 1]);
            const float base = static_cast<float>(group.channels[2 * k]);
            const float end = Clamp255(spread != 0.0f ? base + (2.0f * RandUnit() - 1.0f) * spread : base);
            // Channels are kept in 8.8 fixed point so that slow fades do not stall. Going from 255
            // to 0 in 51 frames is 5 a frame, a step of −1280.
            state.channel[k] = static_cast<std::uint16_t>(start[k] * 256);
            // A change of more than 128 a frame (a life of one frame or two)
            // passes the 8.8 step's range: it is clamped, not cast.
            state.change[k] = SaturatedFloatCast<std::int16_t>((end - static_cast<float>(start[k])) / frames * 256.0f);
        }
    }
    if (group.bits & PART_SPRAY_SIZE) {
        const float width = At<float>(chunk->size, chunk->sizeStride, slot)[0];
        const float size = group.size + (group.sizeSpread != 0.0f ? RandUnit() * group.sizeSpread : 0.0f);
        state.sizeChange = (size - width) / frames;
    }
}

// ---------------------------------------------------------------------------
// Texture frames

void PartSpraySystem::SetCorners(PartSprayChunk *chunk, std::int32_t slot, std::uint32_t frame) {
    props.GetFrameRect(frame, At<float>(chunk->corners, chunk->cornersStride, slot));
}

void PartSpraySystem::PickFrame(PartSprayChunk *chunk, std::int32_t slot, std::int32_t phase) {
    PartSprayFrameState &f = states_[chunk->index].frames[slot];
    // Without a start frame of its own the phase goes on from the frame now shown. Dropping the
    // fraction gives the new animation a whole frame to count from.
    if (!(props.groups[2 * phase].bits & PART_SPRAY_FRAMES)) {
        f.current = std::floor(f.current);
        f.start = f.current;
        return;
    }
    // The two limits may come in either order: 6 and 3 draw from 3 to 6, both included.
    const std::uint32_t lo = props.startMin[phase] < props.startMax[phase] ? props.startMin[phase] : props.startMax[phase];
    const std::uint32_t hi = props.startMin[phase] < props.startMax[phase] ? props.startMax[phase] : props.startMin[phase];
    const std::uint32_t frame = lo == hi ? lo : lo + static_cast<std::uint32_t>(RandMod(hi - lo + 1));
    SetCorners(chunk, slot, frame);
    f.current = f.start = static_cast<float>(frame);
}

// Works out a step that spends the phase's frames on one pass from the current frame to the end
// frame, plus frameSpeed further passes. PickFrame must run first, as it sets the current and
// start frames used here and when the animation wraps.
void PartSpraySystem::SetupFrameAnimation(PartSprayChunk *chunk, std::int32_t slot, std::int32_t phase, float frames) {
    if (!(props.groups[2 * phase + 1].bits & PART_SPRAY_FRAMES)) {
        return;
    }
    PartSprayFrameState &f = states_[chunk->index].frames[slot];
    // The smaller plus a draw over the whole range, both ends included.
    const std::uint32_t lo = props.endMin[phase] < props.endMax[phase] ? props.endMin[phase] : props.endMax[phase];
    const std::uint32_t hi = props.endMin[phase] < props.endMax[phase] ? props.endMax[phase] : props.endMin[phase];
    f.end = static_cast<float>(lo == hi ? lo : lo + static_cast<std::uint32_t>(RandMod(hi - lo + 1)));
    const float s = props.frameSpeed[phase] +
                    (props.frameSpeedSpread[phase] != 0.0f ? RandUnit() * props.frameSpeedSpread[phase] : 0.0f);
    if (frames <= 0.0f) {
        frames = 1.0f;
    }
    if (f.end >= f.current) {
        f.forward = 1;
        // From 0 to 3 in 40 frames with s = 0, the step is 3.999 / 40, ending at 3.999. The 0.001
        // held back keeps the last update from wrapping to the start frame.
        f.step = ((f.end - f.current + 1.0f) * (s + 1.0f) - 0.001f) / frames;
    } else {
        f.forward = 0;
        f.step = ((s + 1.0f) * (f.end - f.current - 1.0f) + 0.001f) / frames;
        // Counting down begins near the top of the start frame, so that this frame is shown for
        // its full share: from 3 the value starts at 3.999.
        f.current += 0.999f;
    }
}

void PartSpraySystem::AdvanceFrame(PartSprayChunk *chunk, std::int32_t slot) {
    if (!(states_[chunk->index].particles[slot].bits & PART_SPRAY_FRAMES)) {
        return;
    }
    PartSprayFrameState &f = states_[chunk->index].frames[slot];
    const float before = std::floor(f.current);
    f.current += f.step;
    // Moves back by the length of one pass and keeps the fraction, so the pace stays even: with
    // frames 0 to 3, 4.02 becomes 0.02.
    if (f.forward && f.current >= f.end + 1.0f) {
        f.current -= f.end - f.start + 1.0f;
    } else if (!f.forward && f.current <= f.end - 1.0f) {
        f.current += f.start - f.end + 1.999f;
    }
    const float now = std::floor(f.current);
    // The corners are rewritten only when the whole frame number changes.
    if (now != before) {
        SetCorners(chunk, slot, SaturatedFloatCast<std::uint32_t>(now));
    }
}

// ---------------------------------------------------------------------------
// Update

void PartSpraySystem::PhaseChange(PartSprayChunk *chunk, std::int32_t slot) {
    PartSprayParticleState &state = states_[chunk->index].particles[slot];
    coneSet_ = false;
    const float length = Length(state.velocity);
    if ((props.childConeMin != 0.0f || props.childConeMax != 0.0f) && length != 0.0f) {
        // A cone around the velocity, then a direction in it, length kept.
        coneAxis_ = Scale(state.velocity, 1.0f / length);
        // The cross product needs a vector that is not nearly parallel to the axis, so a steep
        // velocity uses x in place of y.
        const RzV3d helper = std::fabs(coneAxis_.y) < 0.9f ? RzV3d{0, 1, 0} : RzV3d{1, 0, 0};
        coneSide_ = Cross(coneAxis_, helper);
        coneSide_ = Scale(coneSide_, 1.0f / Length(coneSide_));
        coneOther_ = Cross(coneAxis_, coneSide_);
        coneLength_ = length;
        coneSet_ = true;
        const float azimuth = kTwoPi * RandUnit();
        // Elevation is the angle away from the old direction, so 0 keeps the course; azimuth turns
        // that lean around it.
        const float elevation = props.childConeMin + RandUnit() * (props.childConeMax - props.childConeMin);
        const RzV3d around = Add(Scale(coneSide_, std::cos(azimuth)), Scale(coneOther_, std::sin(azimuth)));
        state.velocity = Scale(Add(Scale(coneAxis_, std::cos(elevation)), Scale(around, std::sin(elevation))), length);
    }
    ApplyStart(chunk, slot, props.groups[2], false, false);
    PickFrame(chunk, slot, 1);
    const std::int64_t left = static_cast<std::int64_t>(props.MaxLife()) - chunk->ages[slot];
    const float frames = left > 0 ? static_cast<float>(left) : 1.0f;
    ApplyDelta(chunk, slot, props.groups[3], frames);
    SetupFrameAnimation(chunk, slot, 1, frames);
    const std::uint32_t count = BurstSize(props.scaledChildBase, props.scaledChildExtra);
    // Starting with the parent's chunk tells Spawn that it is locked already. Only a different
    // chunk is unlocked after the loop, since Update releases this one.
    PartSprayChunk *locked = chunk;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!Spawn(&locked, chunk, slot, frames)) {
            break;
        }
    }
    if (locked != chunk) {
        Unlock(locked);
    }
}

void PartSpraySystem::Kill(PartSprayChunk *chunk, std::int32_t slot) {
    float *size = At<float>(chunk->size, chunk->sizeStride, slot);
    size[0] = size[1] = 0.0f;
    chunk->alive[slot] = 0;
    // An emptied chunk goes to the other list, where Render skips it and AcquireChunk can reuse
    // it. This rewrites its next pointer during Update's walk.
    if (--chunk->live == 0) {
        ListRemove(chunk);
        PushFront(&empty_, chunk);
    }
}

// Moves with the old velocity first, then applies drag and gravity for the next update. With
// velocity y 2, drag 0.5 and gravity 0.1, the particle rises 2 and its velocity becomes 0.9.
void PartSpraySystem::Integrate(PartSprayChunk *chunk, std::int32_t slot) {
    PartSprayParticleState &state = states_[chunk->index].particles[slot];
    RzV3d &position = *At<RzV3d>(chunk->position, chunk->positionStride, slot);
    position = Add(position, state.velocity);
    state.velocity = Scale(state.velocity, state.drag);
    state.velocity.y -= state.gravity;
    if (state.bits & PART_SPRAY_SPEED) {
        const float length = Length(state.velocity);
        if (length != 0.0f) {
            // Changes the length and keeps the direction, unless a slowdown exceeds the speed:
            // length 1 with change −1.5 gives a factor of −0.5, which turns the particle round. At
            // length 0 the division is skipped.
            state.velocity = Scale(state.velocity, (length + state.speedChange) / length);
        }
    }
    if (state.bits & PART_SPRAY_GRAVITY) {
        state.gravity += state.gravityChange;
    }
    if (state.bits & PART_SPRAY_DRAG) {
        state.drag += state.dragChange;
    }
    if (state.bits & PART_SPRAY_COLOUR) {
        for (int k = 0; k < 4; ++k) {
            state.channel[k] = static_cast<std::uint16_t>(state.channel[k] + state.change[k]);
        }
        *At<RzRGBA>(chunk->colour, chunk->colourStride, slot) =
            RzRGBA{static_cast<RzUInt8>(state.channel[0] >> 8), static_cast<RzUInt8>(state.channel[1] >> 8),
                   static_cast<RzUInt8>(state.channel[2] >> 8), static_cast<RzUInt8>(state.channel[3] >> 8)};
    }
    if (state.bits & PART_SPRAY_SIZE) {
        float *size = At<float>(chunk->size, chunk->sizeStride, slot);
        size[0] += state.sizeChange;
        size[1] += state.sizeChange;
    }
    AdvanceFrame(chunk, slot);
}

void PartSpraySystem::Update() {
    for (PartSprayChunk *chunk = inUse_; chunk;) {
        // Saved first because Kill may move this chunk to the empty list. Chunks taken into use
        // meanwhile are pushed to the front, so this pass does not reach them.
        PartSprayChunk *next = chunk->next;
        Lock(chunk);
        std::uint8_t alive[PART_SPRAY_CHUNK_SIZE];
        // Works from a copy of the flags and the live count, so children born into this chunk
        // during the loop are not aged or moved until the next update. The copy fits because no
        // chunk holds more than PART_SPRAY_CHUNK_SIZE slots.
        std::memcpy(alive, chunk->alive, static_cast<std::size_t>(chunk->capacity));
        const std::int32_t live = chunk->live;
        std::int32_t handled = 0;
        for (std::int32_t slot = 0; slot < chunk->capacity && handled < live; ++slot) {
            if (!alive[slot]) {
                continue;
            }
            ++handled;
            const std::uint32_t age = ++chunk->ages[slot];
            // Tested before death, so a particle whose phaseAge equals its life still releases its
            // children.
            if (props.phaseFlag && age == props.phaseAge) {
                PhaseChange(chunk, slot);
            }
            if (age >= props.MaxLife()) {
                Kill(chunk, slot);
                continue;
            }
            Integrate(chunk, slot);
        }
        Unlock(chunk);
        chunk = next;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void PartSpraySystem::SetTexture(RzNamedTexture *texture) {
    // Stored before the loop because SetupChunkTank reads it, and chunks made later by Resize pick
    // it up from here.
    props.texture = texture;
    for (std::int32_t k = 0; k < chunkCount_; ++k) {
        SetupChunkTank(chunks_[k]);
    }
}

bool PartSpraySystem::SetRenderMode(std::int32_t mode) {
    // Mode 0 draws without writing depth, 1 writes depth while drawing, and 2 adds a second pass
    // for depth alone.
    if (mode < 0 || mode > 2) {
        return false;
    }
    renderMode_ = mode;
    return true;
}

bool PartSpraySystem::SetBlend(bool destination, std::int32_t index) {
    // The index is one below the stored blend value, so 0..10 become 1..11. Render hands the new
    // value to the tanks.
    if (index < 0 || index > 10) {
        return false;
    }
    (destination ? destinationBlend_ : sourceBlend_) = index + 1;
    return true;
}

void PartSpraySystem::Render() {
    if (!inUse_) {
        return;
    }
    // Both states are put back at the end, so drawing particles does not alter the depth settings
    // of what is drawn next.
    const std::int32_t depthWrite = RzRenderStateGetInt(RZ_RS_DEPTH_WRITE);
    const std::int32_t depthTest = RzRenderStateGetInt(RZ_RS_DEPTH_TEST);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, renderMode_ == 1 ? RZ_TRUE : RZ_FALSE);
    for (PartSprayChunk *chunk = inUse_; chunk; chunk = chunk->next) {
        RzpPTankSetBlendModes(chunk->tank, sourceBlend_, destinationBlend_);
        RzpPTankSetVertexAlpha(chunk->tank, 1);
        RzDrawableAtomicRender(chunk->tank);
    }
    // Depth is written only after all the colours are drawn, so the particles do not hide one
    // another but can still hide what comes later. Each tank gets its normal blend modes back
    // after its draw.
    if (renderMode_ == 2) {
        // Their quads again into the depth buffer only: source × 0 + destination × 1.
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_TRUE);
        for (PartSprayChunk *chunk = inUse_; chunk; chunk = chunk->next) {
            RzpPTankSetBlendModes(chunk->tank, RZ_BLEND_ZERO, RZ_BLEND_ONE);
            RzDrawableAtomicRender(chunk->tank);
            RzpPTankSetBlendModes(chunk->tank, sourceBlend_, destinationBlend_);
        }
    }
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, depthWrite);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, depthTest);
}
