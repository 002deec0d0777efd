// SimplexModel: a copy of a model clump moved by a simplex body and lit by
// the light boxes, for the spent cases that weapons eject.
#ifndef SIMPLEXMODEL_H
#define SIMPLEXMODEL_H

#include "renderextensions.h"

struct RzClumpModel;
struct RzAffineMatrix;
class FysxSimplex;

struct SimplexModel {
    RzClumpModel *clump = nullptr;
    FysxSimplex *body = nullptr;
    CharacterLightRecord light = {};

    // Copies the model, builds its body (inactive) and attaches the copy to
    // the light boxes with this record. True when the copy and the body
    // exist; on false, Destroy frees whatever was made.
    bool Create(RzClumpModel *model);
    // The clump into the main world (when in none) and the body active.
    void Activate();
    // The clump out of the main world and the body parked.
    void Deactivate();
    // The clump takes the matrix as its world matrix; the body is placed.
    void PlaceAt(RzAffineMatrix *matrix);
    // Deactivates, deletes the body and destroys the clump.
    void Destroy();
};

#endif
