// Placing the main camera: its view window and its frame, and the atomic
// callback that draws an atomic at most once per rendered frame.
#ifndef MAINCAMERA_H
#define MAINCAMERA_H

struct RzAffineMatrix;
struct RzDrawableAtomic;

// Sets the main camera's view window to (tan(θ/2), tan(θ/2) / a), a = 1.7778
// when wide is non-zero, else 1.3333. Nothing without a main camera.
void SetMainCameraWideViewWindow(int wide, float viewAngle);
// Resets the main camera's frame to identity, sets its view window for the
// full view angle, renormalises matrix in place, combines it into the frame
// and makes the main camera the render camera. Nothing without a main
// camera or for a null matrix.
void PlaceMainCamera(RzAffineMatrix *matrix, float viewAngle);
// Atomic callback for clump iteration: draws an atomic with the render flag
// once per rendered frame when it is not outside the current camera, and
// stamps it with the frame counter. Always returns the atomic.
RzDrawableAtomic *RenderAtomicOncePerFrame(RzDrawableAtomic *atomic, void *data);

#endif
