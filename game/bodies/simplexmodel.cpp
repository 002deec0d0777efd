/*
 * Keeps a copied clump and its simplex body in step, so that showing, placing and freeing act on
 * both. Apart from Create, the methods check each pointer, so a half-made model can still be
 * destroyed.
 */
#include "simplexmodel.h"

#include "baclump.h"
#include "baworobj.h"
#include "frameloop.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "plcore/bamatrix.h"

bool SimplexModel::Create(RzClumpModel *model) {
    clump = model ? RzClumpModelCopy(model) : nullptr;
    body = CreateSimplexFromClump(clump);
    LightBoxAttachClump(clump, &light);
    return clump && body;
}

void SimplexModel::Activate() {
    // The owning-world test keeps a repeated call from inserting the clump twice.
    if (clump && MainWorld && !RzClumpModelOwningWorld(clump)) {
        RzBspWorldInsertClump(MainWorld, clump);
    }
    if (body) {
        body->SetState(2);
    }
}

void SimplexModel::Deactivate() {
    if (clump && MainWorld && RzClumpModelOwningWorld(clump)) {
        RzBspWorldWithdrawClump(MainWorld, clump);
    }
    if (body) {
        body->SetState(0);
    }
}

void SimplexModel::PlaceAt(RzAffineMatrix *matrix) {
    if (clump) {
        // SetObjectWorldMatrix may overwrite its argument, so it gets a copy and the body still
        // receives the caller's matrix.
        RzAffineMatrix world = *matrix;
        SetObjectWorldMatrix(clump, &world);
    }
    if (body) {
        body->PlaceAt(matrix);
    }
}

void SimplexModel::Destroy() {
    Deactivate();
    delete body;
    body = nullptr;
    if (clump) {
        DestroyClumpInWorld(clump);
        clump = nullptr;
    }
}
