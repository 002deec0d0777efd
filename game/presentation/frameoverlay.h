// The frame overlay: the pass that the world renderers run after their own,
// drawing what the immediate-mode batcher queued this frame.
#ifndef FRAMEOVERLAY_H
#define FRAMEOVERLAY_H

struct RzCamera;

// When the camera's render begins: the inverse of its frame matrix, the
// batcher's queue drawn with the camera, the inverse and the frame matrix,
// and the render ended. Nothing for null.
void RenderFrameOverlay(RzCamera *camera);

#endif
