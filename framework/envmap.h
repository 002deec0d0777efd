// The frames that drive the environment maps of materials (the material
// effect of kinds 2, environment map, and 3, bump and environment map).
// Materials of loaded atomics, clumps and worlds are pointed at one shared
// default frame, so an environment map follows nothing until an effect of the
// level takes its materials over.
#ifndef ENVMAP_H
#define ENVMAP_H

class MaterialLinkOwner;
struct RzBspWorld;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzFrame;
struct RzSurfaceMaterial;

// The shared default frame (identity), made on first use and kept until
// EnvMapReleaseDefaultFrame; null when it cannot be made.
RzFrame *EnvMapDefaultFrame();
// Deletes the default frame (the framework's stop): a later use makes a new
// one. Materials still pointing at it must not be drawn again.
void EnvMapReleaseDefaultFrame();

// The environment map's frame of the material becomes frame (null: the
// default frame), for materials with an environment map only; others are
// left alone. Such a material's link then names owner (null: none) and,
// with an owner, the material joins the owner's list; a previous owner
// drops it from its own list, so no list keeps a material it no longer
// drives.
void EnvMapMaterialSetFrame(RzSurfaceMaterial *material, RzFrame *frame, MaterialLinkOwner *owner);
// The same over the materials of an atomic's geometry (nothing without one),
// of every atomic of a clump, of a world's material list.
void EnvMapAtomicSetFrame(MaterialLinkOwner *owner, RzDrawableAtomic *atomic, RzFrame *frame);
void EnvMapClumpSetFrame(MaterialLinkOwner *owner, RzClumpModel *clump, RzFrame *frame);
void EnvMapWorldSetFrame(MaterialLinkOwner *owner, RzBspWorld *world, RzFrame *frame);
// The same with the default frame (made only when some material needs it);
// the resource handlers call these on every atomic, clump and world read.
void EnvMapAtomicReset(RzDrawableAtomic *atomic);
void EnvMapClumpReset(RzClumpModel *clump);
void EnvMapWorldReset(RzBspWorld *world);

#endif
