// The screen copy: a texture the size of the main camera's raster, a depth
// raster and a camera that renders into them (the world render's target,
// read by the screen effects). Made and destroyed with the world render.
#ifndef SCREENCOPY_H
#define SCREENCOPY_H

struct RzBspWorld;
struct RzCamera;
struct RzDeviceRaster;

// Makes the set in the main camera's raster size, its camera (near 0.1, far
// 250, window 0.4 × 0.4) inserted into world. False, with nothing left, when
// a piece cannot be made or there is no main camera raster.
bool CreateScreenCopy(RzBspWorld *world);
// Withdraws the camera from world and destroys the set (nothing when none).
void DestroyScreenCopy(RzBspWorld *world);

// The screen-copy colour raster for index 0, null for any other index or
// when there is none.
RzDeviceRaster *GetScreenRaster(int index);
// u = x / width, v = y / height of the main camera's raster; returns 1 (0,
// leaving u and v, without a main camera raster).
int ScreenToRasterUV(const float position[2], float *u, float *v);
// The copy's rectangle in texture space: 0, 0, 1, 1.
void GetScreenCopyUVRect(float *left, float *top, float *right, float *bottom);
// The screen-copy camera, or null.
RzCamera *GetScreenCopyCamera();

#endif
