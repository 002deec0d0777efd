// The shadow passes of presentationstandin.h (built without the framework's
// headers, in the stand-in library).
struct RzCamera;

void ShadowSystemStartup() {}
void ShadowSystemShutdown() {}
void ShadowSystemLevelStart() {}
void ShadowRenderAll(RzCamera *) {}
