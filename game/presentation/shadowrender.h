// Drawing of character shadows: the silhouette or blob into ShadowTexture,
// its softening through the work camera, and its projection onto the world
// triangles and static physics objects in a box, or onto one ground quad.
#ifndef SHADOWRENDER_H
#define SHADOWRENDER_H

#include <cstdint>

struct RzCamera;
struct RzClumpModel;
struct RzDeviceRaster;
struct RzDrawableAtomic;

// Projected triangles wait in one buffer of this many vertices.
#define SHADOW_VERTEX_CAPACITY 1500

// The saved fog switch and colour that the projections use.
void ShadowSaveFogStates();

// Silhouette pass of one atomic: its flag byte is saved in its render
// data; non-casters get flags 0, casters flags 4 and the engine's default
// render callback (under the level-of-detail hook when it had one). Restore
// gives back the flags and the callback the atomic had.
RzDrawableAtomic *HideNonCasterAtomic(RzDrawableAtomic *atomic, void *data);
RzDrawableAtomic *RestoreCasterAtomic(RzDrawableAtomic *atomic, void *data);

// Draws the clump (and second, when set) alone in ShadowWorld through the
// light camera: white silhouette on black, filtered and blurred as the
// chosen light says, black border. The raster that holds the picture, or
// null when the light camera's render cannot start.
RzDeviceRaster *RenderCharacterToShadowTexture(RzClumpModel *clump, RzClumpModel *second);
// Draws "shadow_small" upright at position, facing the light, into
// ShadowTexture with a black border. Null without the texture.
RzDeviceRaster *RenderBlobShadowTexture(const float position[3]);

// Projects texture onto the world triangles and static objects in the box
// [boxMin, boxMax] that face the light, darkening them by brightness and
// the light's colour. Must run inside a render of the scene camera.
void ProjectShadowOntoWorld(RzDeviceRaster *texture, const float boxMin[3], const float boxMax[3], float brightness,
                            const float colour[4]);
// Far shadows: one quad on the character's ground, fading from depth 300
// to 500.
void DrawGroundShadowQuad(RzCamera *camera, RzDeviceRaster *texture, const float colour[4], float brightness,
                          const float position[3], float depth);

// Vertices drawn by the last projection (for checks), and its batches.
int ShadowProjectedVertexCount();
int ShadowProjectedBatchCount();

#endif
