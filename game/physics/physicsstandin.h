// Stand-in for the physics and combat calls whose parts are not built yet.
#ifndef PHYSICSSTANDIN_H
#define PHYSICSSTANDIN_H

// Draws the bullet holes before the world sectors (none yet).
void RenderBulletHoles();

#endif
