// Opening and closing of the 2D toolkit, and its camera binding.
#include "rzt2d.h"

#include "bacamera.h"
#include "baraster.h"

// The toolkit's sub-modules in opening order; they close in the reverse
// order. Their open results are not reported: a module that failed to open
// refuses its own operations.
struct Rzt2dModule {
    RzBool (*open)(void);
    void (*close)(void);
};
static const Rzt2dModule kModules[] = {
    {Rzt2dTriModuleOpen, Rzt2dTriModuleClose},
    {Rzt2dPathModuleOpen, Rzt2dPathModuleClose},
    {Rzt2dBrushModuleOpen, Rzt2dBrushModuleClose},
    {Rzt2dFontModuleOpen, Rzt2dFontModuleClose},
    {Rzt2dObjectModuleOpen, Rzt2dObjectModuleClose},
};

RzBool Rzt2dToolkitOpen(RzCamera *camera) {
    for (const Rzt2dModule &module : kModules) {
        module.open();
    }
    if (!Rzt2dStateOpen()) {
        Rzt2dToolkitClose();
        return RZ_FALSE;
    }
    return Rzt2dDeviceSetCamera(camera);
}

RzBool Rzt2dToolkitClose(void) {
    Rzt2dStateClose();
    for (RzInt32 i = static_cast<RzInt32>(sizeof kModules / sizeof kModules[0]) - 1; i >= 0; --i) {
        kModules[i].close();
    }
    Rzt2dDeviceSetCamera(nullptr);
    return RZ_TRUE;
}

RzBool Rzt2dDeviceSetCamera(RzCamera *camera) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (!camera) {
        state->camera = nullptr;
        return RZ_FALSE;
    }
    const RzDeviceRaster *raster = camera->frameBuffer;
    if (!raster) return RZ_FALSE;
    state->rasterWidth = static_cast<RzReal>(raster->width);
    state->rasterHeight = static_cast<RzReal>(raster->height);
    state->viewWidth = 2.0f * camera->viewWindow.x;
    state->viewHeight = 2.0f * camera->viewWindow.y;
    state->camera = camera;
    state->viewValid = RZ_FALSE;
    state->toleranceValid = RZ_FALSE;
    return RZ_TRUE;
}
