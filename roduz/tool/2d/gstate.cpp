// The 2D toolkit's state record and its current-transform operations.
#include "gstate.h"

#include "bacamera.h"
#include "baframe.h"
#include "plcore/baerr.h"
#include "plcore/bavector.h"

// Holds the transform stack and the matrices derived from it. The current-transform operations
// edit only the top entry and mark the derived values stale. Rzt2dCTMWorldMatrix rebuilds the view
// matrix and its inverse on demand, and the flatness tolerance is measured through that inverse.
// Rzt2dStateOpen has to succeed first, because every operation on the top entry dereferences it
// untested.
Rzt2dToolkitState Rzt2dGlobalState;

// Not null while the toolkit is open: open allocates entry 0, and a push raises the depth only
// once the next entry exists.
static RzAffineMatrix *Top(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    return state->transformStack[state->depth];
}

// Both flags fall together because the tolerance is computed from the inverse view matrix.
static void Invalidate(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->viewValid = RZ_FALSE;
    state->toleranceValid = RZ_FALSE;
}

RzBool Rzt2dStateOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->depth = 0;
    // Nulled before anything can fail, since push and close both take a non-null entry for an
    // allocated matrix.
    for (RzInt32 i = 1; i < RZT2D_STACK_SIZE; ++i) {
        state->transformStack[i] = nullptr;
    }
    state->transformStack[0] = RzAffineMatrixNew();
    if (!state->transformStack[0]) return RZ_FALSE;
    Rzt2dCTMSetIdentity();
    state->layerDepth = RZT2D_LAYER_DEPTH;
    state->tolerance = RZT2D_TOLERANCE;
    state->curveSubdivisionLimit = RZT2D_CURVE_SUBDIVISION_LIMIT;
    state->extraSubmissionFlags = 0;
    for (RzInt32 i = 0; i < RZT2D_IDENTITY_INDEX_COUNT; ++i) {
        state->identityIndexList[i] = static_cast<RzUInt16>(i);
    }
    state->camera = nullptr;
    state->fillIndexScratch = nullptr;
    state->fillIndexCapacity = 0;
    Invalidate();
    return RZ_TRUE;
}

void Rzt2dStateClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    // Walks all 32 entries, not just those up to depth, because popped entries stay allocated. The
    // reference lets the null reach the array itself.
    for (RzAffineMatrix *&entry : state->transformStack) {
        if (entry) RzAffineMatrixFree(entry);
        entry = nullptr;
    }
    state->depth = 0;
    if (state->fillIndexScratch) RzEngineFree(state->fillIndexScratch);
    state->fillIndexScratch = nullptr;
    state->fillIndexCapacity = 0;
    state->camera = nullptr;
    Invalidate();
}

RzBool Rzt2dCTMPush(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (state->depth >= RZT2D_STACK_SIZE - 1) return RZ_FALSE;
    RzInt32 next = state->depth + 1;
    if (!state->transformStack[next]) {
        state->transformStack[next] = RzAffineMatrixNew();
        if (!state->transformStack[next]) return RZ_FALSE;
    }
    RzAffineMatrixCopy(state->transformStack[next], state->transformStack[state->depth]);
    // Raised last, so a failed allocation leaves the stack as it was.
    state->depth = next;
    return RZ_TRUE;
}

void Rzt2dCTMPop(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (state->depth > 0) {
        state->depth--;
        Invalidate();
    }
}

RzBool Rzt2dCTMSetIdentity(void) {
    RzAffineMatrix *top = Top();
    RzV3dSet(&top->right, 1, 0, 0);
    RzV3dSet(&top->up, 0, 1, 0);
    RzV3dSet(&top->at, 0, 0, 1);
    RzV3dSet(&top->pos, 0, 0, 0);
    // The vectors are written directly, so the type flags have to be brought in line by hand.
    top->flags |= RZ_MATRIX_TYPE_IDENTITY_ALL;
    Invalidate();
    return RZ_TRUE;
}

RzBool Rzt2dCTMScale(RzReal x, RzReal y) {
    const RzV3d scale = {x, y, 1};
    // Applied ahead of what the entry already holds: after a translation by (2, 0), a scale by 3
    // takes x = 1 to 3 + 2 = 5, not 9.
    RzAffineMatrixScaleBy(Top(), &scale, RZ_COMBINE_BEFORE);
    Invalidate();
    return RZ_TRUE;
}

RzBool Rzt2dCTMTranslate(RzReal x, RzReal y) {
    const RzV3d move = {x, y, 0};
    RzAffineMatrixTranslateBy(Top(), &move, RZ_COMBINE_BEFORE);
    Invalidate();
    return RZ_TRUE;
}

// Top of the stack, scaled by the layer depth (perspective cameras), mirrored
// and scaled by the shorter side of the view, moved so that the origin is at
// the view's bottom-left corner.
static void BuildViewMatrix(Rzt2dToolkitState *state) {
    const RzCamera *camera = state->camera;
    RzReal a = camera && camera->projection == RZ_CAMERA_PARALLEL ? 1.0f : state->layerDepth;
    RzAffineMatrix *m = &state->viewMatrix;
    RzAffineMatrixCopy(m, Top());
    const RzV3d depthScale = {a, a, 1};
    RzAffineMatrixScaleBy(m, &depthScale, RZ_COMBINE_AFTER);
    RzReal s = state->viewWidth < state->viewHeight ? state->viewWidth : state->viewHeight;
    const RzV3d unitScale = {-s, s, 1};
    RzAffineMatrixScaleBy(m, &unitScale, RZ_COMBINE_AFTER);
    // Added after both scales, so it carries the factor a itself. With a = 1 and a 4 by 3 view, s
    // is 3 and the corner (2, -1.5); the point (1, 1) lands at (-3 + 2, 3 - 1.5) = (-1, 1.5).
    const RzV3d corner = {state->viewWidth * a * 0.5f, -(state->viewHeight * a * 0.5f), 0};
    RzAffineMatrixTranslateBy(m, &corner, RZ_COMBINE_AFTER);
    RzAffineMatrixInverse(&state->inverseViewMatrix, m);
    state->viewValid = RZ_TRUE;
}

RzAffineMatrix *Rzt2dCTMWorldMatrix(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (!state->viewValid) BuildViewMatrix(state);
    RzFrame *frame = state->camera ? RzCameraFrame(state->camera) : nullptr;
    if (frame) {
        // Never cached: viewValid says nothing about the camera's frame, which can move between
        // calls.
        RzAffineMatrixProduct(&state->worldMatrix, &state->viewMatrix, RzFrameWorldMatrix(frame));
    } else {
        RzAffineMatrixCopy(&state->worldMatrix, &state->viewMatrix);
    }
    return &state->worldMatrix;
}

RzReal Rzt2dFlatnessToleranceSquared(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (state->toleranceValid) return state->toleranceSquared;
    // Called for its side effect of refreshing inverseViewMatrix; the returned matrix is not
    // needed.
    if (!state->viewValid) Rzt2dCTMWorldMatrix();
    // For a 4 by 2 view 800 pixels wide at depth 1 this is 4 / 800 * 0.5 = 0.0025. Under an
    // identity transform s = 2 brings it to 0.00125 units, and the cached square is 0.0000015625.
    const RzV3d halfPixel = {state->viewWidth / state->rasterWidth * state->tolerance * state->layerDepth, 0, 0};
    RzV3d v;
    RzV3dApplyToVector(&v, &halfPixel, &state->inverseViewMatrix);
    state->toleranceSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    state->toleranceValid = RZ_TRUE;
    return state->toleranceSquared;
}
