// What the world render shares with the systems above presentation: the
// clip planes of the running level and the drawer of their decals.
#ifndef WORLDRENDERSTATE_H
#define WORLDRENDERSTATE_H

// The clip-plane values the world render shares with the hero and the
// enemies: the near plane every render takes (command 28 and the hero write
// it), the default one (command 28 writes it, the hero reads it) and the far
// plane squared (command 29 and "Set Far Plane" write it, enemy code reads
// it). They belong to the running level.
struct WorldRenderState {
    float CurrentNearPlane = 0.5f;
    float DefaultNearPlane = 0.5f;
    float FarPlaneSquared = 5000.0f * 5000.0f;
};
// The one instance.
WorldRenderState &WorldRender();
// Drawn each frame before the world's sectors: the decals of a system above
// presentation (the bullet holes). One drawer; a later one replaces it, null
// removes it.
void WorldRenderSetDecalDrawer(void (*draw)());

#endif
