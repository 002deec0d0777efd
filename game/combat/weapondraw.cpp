// The drawn weapon effects: smoke puffs from the particle pool, tracers,
// spark lines and muzzle flashes through the immediate-mode batcher, and the
// module textures they use.
#include "weaponeffects.h"

#include <initializer_list>

#include "bacamera.h"
#include "baframe.h"
#include "batextur.h"
#include "frameloop.h"
#include "gamerandom.h"
#include "im3d.h"
#include "particlesystem.h"
#include "weapondef.h"

namespace {

// The textures the weapon effects draw with: loaded by the bullet manager's
// construction when still missing, released with it.
struct WeaponTextures {
    RzNamedTexture *tracer = nullptr;       // "tracer"
    RzNamedTexture *muzzleFlash = nullptr;  // "mflash_01"
    RzNamedTexture *nozzleFlash = nullptr;  // "nozzleflash_in"
};

// One set for the whole module, shared by every tracer and flash. A null entry means not loaded,
// which is how load and release know what is left to do.
WeaponTextures textures;

// Puff motion in the first three state words.
float *PuffVelocity(ParticleNode *node) { return reinterpret_cast<float *>(node->state.words); }

// Moves by the current velocity first, then changes it. The vertical speed becomes (v + 0.12) *
// 0.91, so it settles near 1.21 per update, while the sideways speed fades towards zero. Answers 0
// once the alpha has run out, otherwise 1.
std::uint8_t SmokePuffUpdate(ParticleNode *node) {
    float *v = PuffVelocity(node);
    node->position[0] += v[0];
    node->position[1] += v[1];
    node->position[2] += v[2];
    v[1] += 0.12f;
    v[0] *= 0.91f;
    v[1] *= 0.91f;
    v[2] *= 0.91f;
    node->height += 0.8f;
    node->width = node->height;
    if (node->colour[3] == 0) {
        return 0;
    }
    // The test above comes before the decrement, so the unsigned alpha can't wrap from 0 to 255
    // and make the puff opaque again.
    --node->colour[3];
    return 1;
}

void Vertex(const Vector3 &p) { Im3dVertex(&p.x); }

} // namespace

void WeaponTexturesLoad() {
    if (!textures.tracer) {
        textures.tracer = RzNamedTextureLoad("tracer", nullptr);
    }
    if (!textures.muzzleFlash) {
        textures.muzzleFlash = RzNamedTextureLoad("mflash_01", nullptr);
    }
    if (!textures.nozzleFlash) {
        textures.nozzleFlash = RzNamedTextureLoad("nozzleflash_in", nullptr);
    }
}

void WeaponTexturesRelease() {
    for (RzNamedTexture **t : {&textures.tracer, &textures.muzzleFlash, &textures.nozzleFlash}) {
        if (*t) {
            // Clearing the pointer after the release lets a second release pass over it and a
            // later load fetch the texture again.
            RzNamedTextureRelease(*t);
            *t = nullptr;
        }
    }
}

// When the pool hands out no node the puff is dropped silently. The velocity goes into the node's
// state words, where SmokePuffUpdate reads it back.
void WeaponSmokePuff(const Vector3 *point, const Vector3 *extra) {
    ParticleNode *node = ParticleAlloc(nullptr);
    if (!node) {
        return;
    }
    node->position[0] = point->x;
    node->position[1] = point->y;
    node->position[2] = point->z;
    float *v = PuffVelocity(node);
    v[0] = 0.1f * (RandomFloat() - 0.5f);
    v[1] = 0.1f * (RandomFloat() - 0.5f);
    v[2] = 0.1f * (RandomFloat() - 0.5f);
    if (extra) {
        v[0] += extra->x;
        v[1] += extra->y;
        v[2] += extra->z;
    }
    node->colour[0] = node->colour[1] = node->colour[2] = 128;
    // The alpha doubles as the lifetime: 32 falls by one per update, and the size grows meanwhile
    // from 5 to 5 + 32 * 0.8 = 30.6.
    node->colour[3] = 32;
    node->width = node->height = 5.0f;
    node->layer = 0;
    node->update = SmokePuffUpdate;
    ParticleSubmit(node);
}

void DrawTracer(const Vector3 *head, const Vector3 *tail, std::int32_t i, float width) {
    // The index reads two tuning tables below, so it is forced into 0 to 3: 5 becomes 3 and -2
    // becomes 0.
    i = i < 0 ? 0 : (i > 3 ? 3 : i);
    Im3dBatchBegin();
    Im3dSetTexture(textures.tracer);
    if (Im3dBeginPrimitive(0x8000, 0x11, 2)) {
        const std::uint8_t *h = weaponTuning.TracerHeadColours[i];
        const std::uint8_t *t = weaponTuning.TracerTailColours[i];
        Im3dColor(h[0], h[1], h[2], h[3]);
        Im3dTexCoord(0.0f, 0.0f);
        Im3dWidth(width);
        Vertex(*head);
        Im3dColor(t[0], t[1], t[2], t[3]);
        Im3dTexCoord(1.0f, 1.0f);
        Im3dWidth(width);
        Vertex(*tail);
        Im3dEndPrimitive();
    }
    // Outside the if, so the batch is closed even when the primitive could not be started.
    Im3dBatchEnd();
}

// Opens no batch and sets no texture itself, unlike DrawTracer.
void DrawLine3d(const Vector3 *a, const Vector3 *b, const std::uint8_t colourA[4], const std::uint8_t colourB[4]) {
    if (Im3dBeginPrimitive(1, 0x10, 2)) {
        Im3dColor(colourA[0], colourA[1], colourA[2], colourA[3]);
        Vertex(*a);
        Im3dColor(colourB[0], colourB[1], colourB[2], colourB[3]);
        Vertex(*b);
        Im3dEndPrimitive();
    }
}

void DrawMuzzleFlash(const Vector3 *point) {
    const float s = 2.0f + 2.0f * RandomFloat();
    // Writes the alpha into the shared tuning colour on every call, even without a camera, so
    // another alpha set there lasts only until the next flash.
    weaponTuning.MuzzleFlashColour[3] = 200;
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return;
    }
    const RzAffineMatrix *cam = RzFrameWorldMatrix(frame);
    const Vector3 up = ToVector3(cam->up);
    const Vector3 at = ToVector3(cam->at);
    // Perpendicular to both camera axes, so right and up span a plane parallel to the view and the
    // squares face the camera.
    const Vector3 right = (at * -1.0f).Cross(up);
    Im3dSortedBatchBegin();
    Im3dSetRenderStateInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    Im3dSetTexture(textures.muzzleFlash);
    const std::uint8_t *c = weaponTuning.MuzzleFlashColour;
    // Half sides: a random value of 0.5 gives s = 3, hence squares 6 and 3 units wide around the
    // same centre.
    for (float half : {s, s * 0.5f}) {
        // Skips just this square; returning here would leave fog and culling changed and the
        // sorted batch open.
        if (!Im3dBeginPrimitive(4, 0x10011, 4)) {
            continue;
        }
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &k : corners) {
            Im3dColor(c[0], c[1], c[2], c[3]);
            Im3dTexCoord(k[0] > 0 ? 1.0f : 0.0f, k[1] > 0 ? 1.0f : 0.0f);
            Vertex(*point + right * (k[0] * half) + up * (k[1] * half));
        }
        Im3dEndPrimitive();
    }
    // Puts back fixed values, not the ones found on entry, so code drawing afterwards gets
    // counter-clockwise culling and fog on.
    Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_COUNTER_CLOCKWISE);
    Im3dSetRenderStateInt(RZ_RS_FOG_ENABLE, RZ_TRUE);
    Im3dSortedBatchEnd(&point->x);
}
