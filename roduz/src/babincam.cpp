// Reading of camera chunks.
#include "babincam.h"

#include <cstring>

#include "plcore/babinary.h"
#include "plcore/batkbin.h"

// Turns the body of a camera chunk into a new camera. The struct fields are buffered, the camera
// is made and its extension chunk read, and only then do the buffered values go through the
// setters, so extension readers meet a camera that still has its default settings.
RzCamera *RzCameraChunkRead(RzByteStream *stream) {
    RzUInt32 length = 0;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_STRUCT, &length, nullptr)) return nullptr;
    RzUInt8 body[RZ_CAMERA_CHUNK_BODY];
    // With a 24-byte body, fog distance and projection read as 0; the projection setter refuses 0,
    // so the camera stays perspective.
    std::memset(body, 0, sizeof body);
    RzUInt32 stored = length < RZ_CAMERA_CHUNK_BODY ? length : RZ_CAMERA_CHUNK_BODY;
    if (stored > 0 && !RzByteStreamReadRequired(stream, body, stored)) return nullptr;
    // Leaves the stream at the extension chunk, however long the struct was.
    if (length > stored && !RzByteStreamSkip(stream, length - stored)) return nullptr;

    RzCamera *camera = RzCameraNew();
    if (!camera) return nullptr;
    if (!RzExtensionChunkRead(RzCameraRegistry(), stream, camera)) {
        RzCameraDelete(camera);
        return nullptr;
    }

    RzV2d window = {RzLoadLEReal(body + 0), RzLoadLEReal(body + 4)};
    RzV2d offset = {RzLoadLEReal(body + 8), RzLoadLEReal(body + 12)};
    RzReal nearDistance = RzLoadLEReal(body + 16);
    RzReal farDistance = RzLoadLEReal(body + 20);
    RzCameraSetViewExtent(camera, &window);
    RzCameraSetViewShift(camera, &offset);
    // Each distance is checked against the other one's current value: set
    // them in the order in which a valid pair passes both checks.
    if (nearDistance < camera->farPlane) {
        RzCameraSetNearDistance(camera, nearDistance);
        RzCameraSetFarDistance(camera, farDistance);
    } else {
        RzCameraSetFarDistance(camera, farDistance);
        RzCameraSetNearDistance(camera, nearDistance);
    }
    RzCameraSetFogDistance(camera, RzLoadLEReal(body + 24));
    RzCameraSetProjectionKind(camera, RzLoadLEInt32(body + 28));
    return camera;
}
