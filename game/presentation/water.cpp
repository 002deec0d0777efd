/*
 * Runs a rippling water surface as a grid of heights and draws it as triangle strips. Commands set
 * the grid and its look; the run tick steps the waves and then draws, while the paused tick only
 * draws, so the surface stays visible but still. Bullets, explosions and the hero disturb single
 * cells, which the following steps spread. The placement matrix links the two spaces: hits and
 * positions are brought into grid space, and vertices are taken back to world space. Changes of
 * size and wave settings are only flagged, and take effect at the next simulation.
 */
#include "water.h"

#include <cmath>
#include <cstring>
#include <new>

#include "baclump.h"
#include "bulletmessage.h"
#include "batextur.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroface.h"
#include "im3d.h"
#include "physhelpers.h"
#include "plcore/bastream.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateWater(const CCommandPacket &packet) { return new (std::nothrow) water(packet); }

const CEntityClassRegistration registration("water", CreateWater);

// The 64-byte matrix of "CSystemCommands" command 1.
bool ReadCommandMatrix(const CCommandEntry &entry, RzAffineMatrix *out) {
    // A short entry is rejected before anything is written, so the caller's matrix keeps its old
    // value.
    if (entry.GetDataSize() < 64) {
        return false;
    }
    const std::uint8_t *d = entry.GetData();
    RzV3d *rows[4] = {&out->right, &out->up, &out->at, &out->pos};
    for (int row = 0; row < 4; ++row) {
        // Each row takes 16 bytes, of which the first three floats are used and the fourth is
        // skipped. The y of the position, for example, is read at 16 * 3 + 4 = 52.
        rows[row]->x = RzLoadLEReal(d + 16 * row);
        rows[row]->y = RzLoadLEReal(d + 16 * row + 4);
        rows[row]->z = RzLoadLEReal(d + 16 * row + 8);
    }
    return true;
}

} // namespace

water::water(const CCommandPacket &packet) {
    // Starts as the identity placement, so the water works at the origin until a matrix command
    // arrives.
    std::memset(&placement_, 0, sizeof placement_);
    placement_.right.x = placement_.up.y = placement_.at.z = 1.0f;
    clump_ = CloneClumpFromPacket(packet, this);
    GameEventIdFromName(&runTick_, "RunTick");
    GameEventIdFromName(&pausedTick_, "PausedTick");
    SubscribeGameEvent(this, &runTick_);
    // The surface is recorded on every paused tick too: a one-shot batch
    // recorded only when the pause began would vanish from the second
    // paused frame on.
    SubscribeGameEvent(this, &pausedTick_);
    setPausedMode_.Register("iMsgSetPausedMode", nullptr);
    Link(setPausedMode_, nullptr, 0x8000);
    GameEventIdFromName(&waterSplash_, "WaterSplash");
    GameEventIdFromName(&explosionSplash_, "ExplosionSplash");
    RegisterBulletTarget(this);
}

water::~water() {
    // Undoes the constructor's subscriptions, link and bullet registration, so no event, message
    // or bullet is sent to a destroyed object.
    UnsubscribeGameEvent(this, &runTick_);
    UnsubscribeGameEvent(this, &pausedTick_);
    Unlink(setPausedMode_);
    setPausedMode_.Unregister();
    UnregisterBulletTarget(this);
    if (texture_) {
        RzNamedTextureRelease(texture_);
    }
    DestroyClump(clump_);
}

void water::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        // Kept separately from the clump, since both the drawing and the hit tests read placement_
        // and work without a clump.
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX) {
            ReadCommandMatrix(r.GetEntry(), &placement_);
        }
    }
    static const CommandField<water> fields[] = {
        FloatField(WATER_STEP_RATE, &water::stepRate_, 59.988003f),
    };
    static const CommandField<WaterGrid> gridFields[] = {
        FloatField(WATER_EDGE_WAVE_AMPLITUDE, &WaterGrid::edgeWaveAmplitude),
        Int32Field(WATER_CELL_OFFSET_X, &WaterGrid::cellOffsetX),
        Int32Field(WATER_CELL_OFFSET_Z, &WaterGrid::cellOffsetZ),
    };
    for (CCommandPacketReader r(packet, "water"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        // Plain fields are stored through the tables and need no further action. The switch below
        // handles the commands that also raise a flag, clamp a value or load something.
        if (ApplyCommandField(e, fields, this) || ApplyCommandField(e, gridFields, &grid_)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0.0f;
        const bool isInt = e.GetInt32(&i);
        const bool isFloat = e.GetFloat(&f);
        switch (e.GetCommand()) {
        // Size and density changes only raise a flag, so several commands in one packet cost a
        // single allocation in Simulate.
        case WATER_WIDTH:
            if (isInt) {
                grid_.width = i;
                reallocate_ = true;
            }
            break;
        case WATER_DEPTH:
            if (isInt) {
                grid_.depth = i;
                reallocate_ = true;
            }
            break;
        // This and the other commands that raise clear_ restart the surface from a cleared grid at
        // the next simulation.
        case WATER_DAMPING:
            if (isFloat) {
                grid_.damping = f;
                clear_ = true;
            }
            break;
        case WATER_NEIGHBOUR_FACTOR:
            if (isFloat) {
                grid_.neighbourFactor = f;
                clear_ = true;
            }
            break;
        case WATER_SPLASH_LEVEL:
            if (isFloat) {
                grid_.splashLevel = f;
                clear_ = true;
            }
            break;
        case WATER_NORMAL_TEXTURE_OFFSET:
            if (isFloat) {
                normalTextureOffset_ = f;
                clear_ = true;
            }
            break;
        case WATER_TEXTURE_TILING:
            if (isFloat) {
                textureTiling_ = f;
                clear_ = true;
            }
            break;
        case WATER_ALPHA:
            if (isInt) {
                // Clamped because BuildVertex shifts the value into the top byte of the colour:
                // 300 becomes 255 and -5 becomes 0.
                alpha_ = i < 0 ? 0 : (i > 255 ? 255 : i);
            }
            break;
        case WATER_CELLS_PER_UNIT_X:
            if (isFloat) {
                grid_.cellsPerUnitX = f;
                reallocate_ = true;
            }
            break;
        case WATER_CELLS_PER_UNIT_Z:
            if (isFloat) {
                grid_.cellsPerUnitZ = f;
                reallocate_ = true;
            }
            break;
        case WATER_TEXTURE:
            if (const char *name = e.GetString()) {
                // The held reference is given back before the new texture takes its place, so the
                // object holds at most one.
                if (texture_) {
                    RzNamedTextureRelease(texture_);
                }
                texture_ = RzNamedTextureLoad(name, nullptr);
            }
            break;
        default:
            break;
        }
    }
}

void water::OnMessage(const CMessage *message) {
    // The entry is tested for null first, so a message without one cannot match a registration
    // that has none.
    if (message && message->entry && message->entry == setPausedMode_.GetEntry()) {
        Render();
    }
}

void water::Render() {
    // Once per frame: the pause message and the paused tick can both ask
    // in the frame the pause begins.
    if (!Enabled() || !grid_.HasCells() || (renderCount_ > 0 && lastRenderedFrame_ == FrameCounter)) {
        return;
    }
    const int columns = grid_.Columns();
    const int rows = grid_.Rows();
    // A strip needs two rows. The vertex test makes sure at least one strip of 2 * columns
    // vertices fits before a batch is opened.
    if (rows < 2 || Im3dVertexCount() + 2 * columns > IM3D_MAX_VERTICES) {
        return;
    }
    // Recorded only after the checks above, so a call that drew nothing does not block a later one
    // in the same frame.
    lastRenderedFrame_ = FrameCounter;
    ++renderCount_;
    Im3dSortedBatchBegin();
    Im3dSetTexture(texture_);
    for (int i = 0; i + 1 < rows; ++i) {
        // Triangle strip, textured with vertex colours.
        if (!Im3dBeginPrimitive(4, 0x11, 2 * columns)) {
            // Leaves the loop, not the function, so the batch opened above is still closed.
            break;
        }
        for (int j = 0; j < columns; ++j) {
            // Alternates between the two rows at each column, which is the vertex order of a
            // strip: (0,i), (0,i+1), (1,i), (1,i+1) and so on.
            for (int row = i; row <= i + 1; ++row) {
                const WaterVertex v = BuildVertex(j, row);
                const std::uint8_t b = static_cast<std::uint8_t>(v.colour);
                Im3dColor(b, b, b, static_cast<std::uint8_t>(v.colour >> 24));
                Im3dTexCoord(v.u, v.v);
                const float position[3] = {v.position.x, v.position.y, v.position.z};
                Im3dVertex(position);
            }
        }
        Im3dEndPrimitive();
    }
    Im3dSortedBatchEnd(nullptr);
}

// transform is true for world points such as the hero's position, and false for points already in
// grid space; converting those again would move them.
bool water::WorldToCell(const Vector3 &point, int *x, int *z, bool transform) const {
    Vector3 local = point;
    if (transform) {
        MatrixToLocal(&placement_, &point, &local);
    }
    return grid_.LocalToCell(local, x, z);
}

// Works in grid space, where the resting surface is the plane y = 0 and begins at x = z = 0.
bool water::IntersectLocalRay(const Vector3 &s, const Vector3 &e, Vector3 *out) const {
    const float w = static_cast<float>(grid_.width) * 10.0f;
    const float d = static_cast<float>(grid_.depth) * 10.0f;
    // Quick rejection: with both ends beyond the same edge, the segment cannot cross the surface.
    // Passing this is no proof of a hit; the cell lookup decides that later.
    if ((s.x < 0.0f && e.x < 0.0f) || (s.x > w && e.x > w) || (s.z < 0.0f && e.z < 0.0f) || (s.z > d && e.z > d)) {
        return false;
    }
    Vector3 dir = e - s;
    dir.Normalize();
    // The direction has unit length, so this turns away rays within about 0.06 degrees of the
    // plane, for which the division below would give huge distances.
    if (std::fabs(dir.y) <= 0.001f) {
        return false;
    }
    // Distance along the ray to y = 0. A start at y = 5 with dir.y = -0.5 gives t = 10.
    const float t = -s.y / dir.y;
    *out = s + dir * t;
    // The meeting point lies on the plane; rounding would leave y a hair
    // above or below 0, and the cell lookup refuses points above it.
    out->y = 0.0f;
    return true;
}

bool water::IntersectBullet(const BulletMessage &message, Vector3 *out) const {
    // Both ends are converted before the test, so it holds for moved and rotated water.
    if (message.kind == BULLET_KIND_RAY) {
        Vector3 start;
        Vector3 end;
        MatrixToLocal(&placement_, &message.start, &start);
        MatrixToLocal(&placement_, &message.end, &end);
        return IntersectLocalRay(start, end, out);
    }
    if (message.kind == BULLET_KIND_SPHERE) {
        *out = message.start;
        // A sphere's centre is projected straight onto the surface along the water's own up axis,
        // whatever its height.
        MatrixToLocalInPlace(&placement_, out);
        out->y = 0.0f;
        return true;
    }
    return false;
}

void water::OnBullet(const BulletMessage &message, const std::uint32_t *splashEvent) {
    Vector3 local;
    int x = 0;
    int z = 0;
    // The order matters: the intersection fills local, which the cell lookup then reads. A hit
    // outside the grid raises no event and no splash.
    if (!Enabled() || !IntersectBullet(message, &local) || !WorldToCell(local, &x, &z, false)) {
        return;
    }
    Vector3 record[2] = {local, {0.0f, 1.0f, 0.0f}};
    // The event needs a world position, while the cell was found from the grid-space one, so only
    // the copy in the record is transformed. The second element stays the world's up direction.
    MatrixTransformPoint(&placement_, &record[0]);
    SendGameEventAt(splashEvent, record, ToRzV3d(record[0]));
    grid_.Splash(x, z);
}

WaterVertex water::BuildVertex(int column, int row) const {
    const float h = grid_.Height(column, row);
    // Converts a column to a distance: column 4 at 2 cells per unit lies at 4 * 10 / 2 = 20. A
    // density of zero puts the vertex at 0 instead of dividing by it.
    const float lx = grid_.cellsPerUnitX != 0.0f ? static_cast<float>(column) * 10.0f / grid_.cellsPerUnitX : 0.0f;
    const float lz = grid_.cellsPerUnitZ != 0.0f ? static_cast<float>(row) * 10.0f / grid_.cellsPerUnitZ : 0.0f;
    WaterVertex v;
    const RzAffineMatrix &m = placement_;
    // Places the point by hand: x along right, height along up, z along at, plus the position.
    v.position = {lx * m.right.x + h * m.up.x + lz * m.at.x + m.pos.x, lx * m.right.y + h * m.up.y + lz * m.at.y + m.pos.y,
                  lx * m.right.z + h * m.up.z + lz * m.at.z + m.pos.z};
    // The direction depends on the grid's size and on this vertex's height, so the shading shifts
    // as the waves move.
    Vector3 light = {-0.5f * static_cast<float>(grid_.width), h, -0.5f * static_cast<float>(grid_.depth)};
    light.Normalize();
    const Vector3 n = grid_.Normal(column, row);
    // Truncated toward zero and kept to its low 8 bits: negative products
    // wrap round.
    const std::uint32_t b = static_cast<std::uint32_t>(static_cast<std::int32_t>(255.0f * light.Dot(n))) & 0xFFu;
    v.colour = (static_cast<std::uint32_t>(alpha_) << 24) | (b << 16) | (b << 8) | b;
    // The normal shifts the texture coordinates, so the picture appears to bend with the waves.
    v.u = static_cast<float>(column) * textureTiling_ + n.x * normalTextureOffset_;
    v.v = static_cast<float>(row) * textureTiling_ + n.z * normalTextureOffset_;
    return v;
}

void water::Simulate() {
    if (!Enabled()) {
        return;
    }
    // Allocation comes before clearing and forces it, so the waves start from a cleared grid
    // whenever its dimensions change.
    if (reallocate_) {
        grid_.Allocate();
        reallocate_ = false;
        clear_ = true;
    }
    if (clear_) {
        grid_.Clear();
        clear_ = false;
    }
    grid_.DriveEdges();
    // The hero wading in the water leaves a wake and, the faster it moves,
    // steps the waves faster (up to twice). Without a hero there is no wake.
    int heroX = 0;
    int heroZ = 0;
    bool wake = false;
    float factor = 1.0f;
    if (HeroQueryExists()) {
        Vector3 position;
        GetHeroPosition(&position);
        wake = WorldToCell(position, &heroX, &heroZ, true);
        if (wake) {
            Vector3 velocity;
            GetHeroVelocity(&velocity);
            // This is the squared speed scaled, so the factor grows with the square and reaches
            // its limit of 2 at a speed of about 58.
            const float speed = velocity.LengthSquared() * 0.00029274003f;
            factor = 1.0f + (speed < 1.0f ? speed : 1.0f);
        }
    }
    // Collects fractional steps, so the wave speed follows elapsed time rather than the number of
    // frames.
    stepAccumulator_ += FrameTime * stepRate_ * factor;
    int n = 0;
    // The upper bound keeps the conversion to int within range.
    if (stepAccumulator_ >= 1.0f && stepAccumulator_ < 1e6f) {
        n = static_cast<int>(stepAccumulator_);
    }
    for (int i = 0; i < n; ++i) {
        // Disturbed anew before each step, so the wake is renewed as often as the waves move; a
        // frame with no step leaves none.
        if (wake) {
            grid_.Splash(heroX, heroZ);
        }
        grid_.Step();
    }
    // The fraction carries over: 2.7 runs two steps and leaves 0.7 for the next tick.
    stepAccumulator_ -= static_cast<float>(n);
}

void water::OnGameEvent(const std::uint32_t *eventId, void *data) {
    // Id 0 is refused up front, so it cannot match a stored id that is itself zero.
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (id == runTick_) {
        Simulate();
        Render();
    } else if (id == pausedTick_) {
        Render();
    } else if (data && id == bulletEvents.collision) {
        // The collision and explosion branches differ only in the event they send; both need data,
        // which is read as a bullet message.
        OnBullet(*static_cast<const BulletMessage *>(data), &waterSplash_);
    } else if (data && id == bulletEvents.explosion) {
        OnBullet(*static_cast<const BulletMessage *>(data), &explosionSplash_);
    }
}
