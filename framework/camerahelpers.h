// Cameras beside the main camera: sub-raster cameras drawing into a
// rectangle of the main camera's rasters, and the view window fitted to a
// camera raster's shape.
#ifndef CAMERAHELPERS_H
#define CAMERAHELPERS_H

struct RzCamera;
struct RzRasterRect;

// A camera (CreateCamera of size 0) whose colour and depth rasters are
// sub-rasters of MainCamera's over the rectangle, with the view window
// (tan 30°, tan 30° × height / width). Null without a main camera with both
// rasters, or when a raster cannot be made or carved (nothing is left then).
// Destroyed with DestroyCamera.
RzCamera *CreateSubRasterCamera(const RzRasterRect &rect);
// View window (w, w × H / W) for the camera raster's width W and height H;
// H counts twice in a frame-interlaced video mode (flag 4), and the height
// is doubled again when H is below 400. Nothing without a camera raster.
void SetCameraViewWindow(float w, RzCamera *camera);

#endif
