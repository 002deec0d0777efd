// The module-wide list of UV-animated materials (material effect 5, UV
// transform, or 6, dual UV transform, with a texture): world materials are
// collected by the world render, clump materials when a clump resource
// loads, and CUVAnim entities pick theirs from it by texture name.
#ifndef UVMATERIALS_H
#define UVMATERIALS_H

#include <cstdint>

struct RzAffineMatrix;
struct RzBspWorld;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzSurfaceMaterial;
class MaterialRefList;

// The material callback: a UV-transform material with a texture joins the
// module-wide list and sets *flag (an int32) to 1. Always continues.
RzSurfaceMaterial *UvMaterialCollect(RzSurfaceMaterial *material, void *flag);
// Over the atomic's materials; a skinned atomic with a collected material
// switches to the material-effects skin pipeline.
RzDrawableAtomic *UvMaterialCollectAtomic(RzDrawableAtomic *atomic);
RzClumpModel *UvMaterialCollectClump(RzClumpModel *clump);
RzBspWorld *UvMaterialCollectWorld(RzBspWorld *world);
// The reverse for one UV-transform material: one reference less in the
// module-wide list, and "RemoveMaterialEfx" is sent with the material.
RzSurfaceMaterial *UvMaterialRelease(RzSurfaceMaterial *material, void *unused);
RzDrawableAtomic *UvMaterialReleaseAtomic(RzDrawableAtomic *atomic);
RzClumpModel *UvMaterialReleaseClump(RzClumpModel *clump);
RzBspWorld *UvMaterialReleaseWorld(RzBspWorld *world);
// Adds every listed material whose texture is called name (without regard
// to case) to target.
void UvMaterialFindByTexture(const char *name, MaterialRefList *target);
bool UvMaterialMatchTexture(RzSurfaceMaterial *material, const char *name);
// Gives a type 5 material the matrix as its UV transform, a type 6 material
// as both; null clears them.
void UvMaterialApplyTransform(RzSurfaceMaterial *material, const RzAffineMatrix *matrix);
// The module-wide list itself.
MaterialRefList &UvMaterialList();

// sine and cosine of an angle in radians; exactly 0 gives 0 and 1.
void SinCos(float angle, float *sine, float *cosine);

#endif
