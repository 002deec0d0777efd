// Lights: framed lights of five kinds. Directional and ambient lights light
// the whole world; point, spot and soft-spot lights are local and are listed
// in the world sectors their radius reaches (baworobj.h). The light module
// (0x505) owns their pool; the light chunk (18) carries one light.
#ifndef BALIGHT_H
#define BALIGHT_H

#include "rztypes.h"
#include "baobject.h"
#include "plcore/batkreg.h"

struct RzByteStream;
struct RzFrame;

// Light kinds (the header's sub-type). Kinds from 0x80 on are local.
enum RzLightKind : RzInt32 {
    RZ_LIGHT_DIRECTIONAL = 1,
    RZ_LIGHT_AMBIENT = 2,
    RZ_LIGHT_POINT = 0x80,
    RZ_LIGHT_SPOT = 0x81,
    RZ_LIGHT_SOFT_SPOT = 0x82,
};
#define RZ_LIGHT_LOCAL_FIRST 0x80

// Light flags (header flags byte); new lights have both.
#define RZ_LIGHT_LIGHTS_ATOMICS 0x01u
#define RZ_LIGHT_LIGHTS_WORLD 0x02u
// Light private flags: red, green and blue are equal.
#define RZ_LIGHT_PRIVATE_GREY 0x01u

struct RzLightColour {
    RzReal red;
    RzReal green;
    RzReal blue;
    RzReal alpha;
};

// A light; the light registry's plug-in data follows it.
struct RzLightSource {
    RzFramedObjectHeader object;  // type 3; sub-type = kind
    RzReal radius;
    RzLightColour colour;
    RzReal minusCosAngle;   // minus the cosine of the cone angle
    RzListNode sectorLinks; // RzSectorLink records (local lights in a world)
    RzListNode inWorld;     // in the world's global or local light list
    RzUInt16 lastFrame;     // render-frame counter - 1 at creation
};

inline RzFrame *RzLightSourceFrame(const RzLightSource *light) { return RzFramedObjectFrame(&light->object); }
inline RzInt32 RzLightSourceKind(const RzLightSource *light) { return light->object.object.subType; }
inline bool RzLightSourceIsLocal(const RzLightSource *light) {
    return light->object.object.subType >= RZ_LIGHT_LOCAL_FIRST;
}

// Plug-in data on lights: offset, or -1 (batkreg.h).
RzExtensionRegistry *RzLightSourceRegistry(void);
RzInt32 RzLightSourceAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                  RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzLightSourceAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                       RzExtensionStreamSize size);

// A new light of a kind: flags 0x03, radius 0, colour (1, 1, 1, 1), cone
// value 0, no frame, plug-in constructors run. Null when the light module is
// not open (0x80000001), the pool has no entry (0x80000013) or a constructor
// failed.
RzLightSource *RzLightSourceNew(RzInt32 kind);
// Destroys a light: a light still in a world is withdrawn first, then the
// plug-in destructors run (it leaves its clump), it leaves its frame and goes
// back to the pool. Returns 1.
RzBool RzLightSourceDelete(RzLightSource *light);
// Hangs the light on a frame (null: none). Returns the light.
RzLightSource *RzLightSourceAttachFrame(RzLightSource *light, RzFrame *frame);
// Stores the radius and marks the frame dirty (when framed) so that a local
// light is placed again. Returns the light.
RzLightSource *RzLightSourceSetRadius(RzLightSource *light, RzReal radius);
// Stores the colour and recomputes the grey flag. Returns the light.
RzLightSource *RzLightSourceSetColour(RzLightSource *light, const RzLightColour *colour);
// Stores the cone angle (radians) as minus its cosine. Returns the light.
RzLightSource *RzLightSourceSetConeAngle(RzLightSource *light, RzReal radians);
// The cone angle in radians, in [0, pi].
RzReal RzLightSourceConeAngle(const RzLightSource *light);

// Reads a light chunk's body (the stream is after its header). Null on
// failure with nothing left allocated: a bad version 0x80000004; a missing or
// short struct or extension chunk 0x8000001a; out of memory 0x80000013.
RzLightSource *RzLightSourceChunkRead(RzByteStream *stream);
RzLightSource *RzLightSourceChunkReadBody(RzByteStream *stream, RzUInt32 length);

#endif
