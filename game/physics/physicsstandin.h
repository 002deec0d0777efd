// Stand-in for the bullet holes until they exist.
#ifndef PHYSICSSTANDIN_H
#define PHYSICSSTANDIN_H

// Draws the bullet holes before the world sectors (none yet).
void RenderBulletHoles();

#endif
