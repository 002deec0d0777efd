/*
 * Supplies an empty RenderBulletHoles, so calling it draws nothing.
 */
#include "physicsstandin.h"

void RenderBulletHoles() {}
