// "LensFlare": a light's flare, at most 12 textured sprites laid out on the
// screen on the line that runs from the light's projected point through the
// middle of the screen. It dims as the light moves off centre and vanishes
// while level geometry hides the light. The world render's flare pass draws
// it in screen space.
#ifndef LENSFLARE_H
#define LENSFLARE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "flareelement.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "plcore/bamatrix.h"

struct RzCamera;
struct Vector3;

#define LENS_FLARE_ELEMENTS 12
#define LENS_FLARE_SLOTS 10
// The frame the flare lays its elements out in; the render scales it to
// the camera raster.
#define LENS_FLARE_FRAME_WIDTH 640.0f
#define LENS_FLARE_FRAME_HEIGHT 480.0f

// The commands of the "LensFlare" section: element k takes
// k × LENS_FLARE_ELEMENT_COMMANDS + these.
enum LensFlareCommand : std::uint32_t {
    LENS_FLARE_TEXTURE = 0,        // name
    LENS_FLARE_LINE_POSITION = 1,  // float: where on the line through the centre
    LENS_FLARE_SIZE = 2,           // float
    LENS_FLARE_COLOUR = 3,         // int, 0xRRGGBB
    LENS_FLARE_ROTATE = 4,         // int
    LENS_FLARE_MAX_ALPHA = 5,      // int
    LENS_FLARE_ELEMENT_COMMANDS = 6,
};

class LensFlare : public CGameEventListener, public CCommandHandler, public CEventHandler {
public:
    // Takes a free slot of the flare table (none when all 10 are taken: the
    // flare is then never drawn); subscribes "RunTick" and the two
    // screen-effect events; links "SET_SIMPLECAMERA".
    explicit LensFlare(const CCommandPacket &packet);
    ~LensFlare() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "SET_SIMPLECAMERA": a camera position (3 floats).
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Visibility from the main camera (its frame's position) and the
    // source's projection.
    void Update();
    // The same from a projection: visible when projected and not blocked;
    // the point in pixels of a raster of the given size.
    void UpdateFromProjection(bool visible, float px, float py, float rasterWidth, float rasterHeight);
    void Render(RzCamera *camera);
    // True when level geometry or a static body lies between the points.
    static bool IsOccluded(const Vector3 &from, const Vector3 &to);

    bool IsVisible() const { return visible_ != 0; }
    float Intensity() const { return intensity_; }
    const FlareElement &Element(int k) const { return elements_[k]; }
    bool InTable() const { return slot_ >= 0; }

private:
    void DrawElement(const FlareElement &element, const float corners[4][2], float z, float recipZ);

    std::uint32_t runTickId_ = 0;
    std::uint32_t efxOffId_ = 0;
    std::uint32_t efxOnId_ = 0;
    FlareElement elements_[LENS_FLARE_ELEMENTS] = {};
    RzAffineMatrix matrix_;
    float source_[3] = {0, 0, 0};
    float camera_[3] = {0, 0, 0};
    std::uint8_t visible_ = 0;
    std::uint8_t efxOff_ = 0;
    float direction_[2] = {0, 0};
    float intensity_ = 0;
    CMessageRef setSimpleCamera_;
    std::int32_t slot_ = -1;
};

// LensFlare::Render of every flare in the table.
void LensFlareRenderAll(RzCamera *camera);
// Empties the table (the world render's destruction).
void LensFlareListClear();
// The projected point's offset from the 640 × 480 frame's centre,
// normalised (left as it is at length 0); from (0, 0) when the point does
// not project.
void ScreenDirectionOf(const float point[3], float *outX, float *outY);

#endif
