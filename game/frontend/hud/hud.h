// What every HUD widget shares: where it stands in the HUD's 640 × 480
// units, its colour and alpha, scale and blend functions, all read from the
// section "Hud" of its packet; visibility switched by framework messages and game events; an
// optional update message by which one widget moves a group of others; and
// the link to "render" through which the whole HUD is drawn once a frame,
// the widget created last first.
#ifndef HUD_H
#define HUD_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "hudrenderer.h"
#include "messageref.h"

struct RzCamera;

// The section "Hud" of a widget's packet.
enum HudCommand : std::uint32_t {
    HUD_RENDER_PRIORITY = 0,  // unsigned 16 bits: the widget's link priority on "render"
    HUD_COLOUR = 1,           // 0xRRGGBB
    HUD_ALPHA = 2,            // byte
    HUD_X = 3,                // integer
    HUD_Y = 4,                // integer
    HUD_SCALE = 5,            // float
    HUD_X_SCALE = 6,          // float: the renderer's
    HUD_CENTRE = 7,           // the renderer's centre flag
    HUD_UPDATE_SENDER = 8,    // the widget sends the update message (give it before HUD_UPDATE_MESSAGE)
    HUD_SPARE = 9,            // stored and handed on with the text style
    HUD_SHOW_MESSAGE = 10,    // name
    HUD_HIDE_MESSAGE = 11,    // name
    HUD_SHOW_EVENT = 12,      // name
    HUD_HIDE_EVENT = 13,      // name
    HUD_UPDATE_MESSAGE = 14,  // name
    HUD_VISIBLE = 15,         // byte
    HUD_SOURCE_BLEND = 16,    // index 1-10 (HudBlendFromIndex)
    HUD_DESTINATION_BLEND = 17,
};

// The data of a widget's update message.
struct HudUpdateData {
    float x;
    float y;
    float depth;
    float scale;
    std::uint8_t visible;
};

class Hud : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    explicit Hud(const CCommandPacket &packet);
    ~Hud() override;
    // Reads the section "Hud"; a widget's own ApplyCommands runs this first.
    void ApplyCommands(const CCommandPacket &packet) override;
    // Draws the widget (nothing here); called for hidden widgets too, which
    // draw nothing.
    virtual void Render(RzCamera *camera);
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool IsVisible() const { return visible_ != 0; }
    const HudPosition &Position() const { return position_; }
    const HudPlacement &Placement() const { return placement_; }

protected:
    HudRenderer renderer_;
    float scale_ = 1.0f;
    std::int32_t spare_ = 0;
    CMessageRef renderRef_;
    CMessageRef showRef_;
    CMessageRef hideRef_;
    CMessageRef updateRef_;
    std::uint32_t showEventId_ = 0;
    std::uint32_t hideEventId_ = 0;
    std::int32_t updateSender_ = 0;
    std::uint8_t visible_ = 1;
    std::uint8_t savedVisible_ = 1;
    // While the whole HUD is hidden over a screen (HudHideEventId), what
    // it showed before; a second hide keeps the first one's.
    std::uint8_t hiddenHud_ = 0;
    std::uint8_t visibleBeforeHidden_ = 1;
    HudPosition position_ = {0.0f, 0.0f, 0.0f, 1.0f};
    HudPlacement placement_ = {0.0f, 0.0f, 0.0f, 1.0f};
    std::uint8_t alpha_ = 255;
    std::uint8_t red_ = 255;
    std::uint8_t green_ = 255;
    std::uint8_t blue_ = 255;
    std::uint16_t renderPriority_ = 5;
    // Level data sets both; a widget without them blends by its alpha.
    std::int32_t sourceBlend_ = 5;
    std::int32_t destinationBlend_ = 6;
};

// The HUD pass: once per frame, however many widgets pass "render" on: the
// render states saved, the 2D states set, "e_HudRender" sent with the
// camera (every widget draws, the newest first; the quads a widget gathered
// are drawn when its Render ends) and the states put back.
// When the camera cannot start rendering, nothing is drawn this frame.
void HudRenderAll(RzCamera *camera);
// Saves the ten render states the HUD changes and sets its 2D states; the
// end puts the saved ones back. Not nested.
void HudBeginStates();
void HudEndStates();
// Test seam: the next HudRenderAll draws whatever the frame counter says.
void HudForgetLastFrame();
// The ids of "e_HudRender" and "RunTick" (resolved on first use).
const std::uint32_t *HudRenderEventId();
const std::uint32_t *HudRunTickEventId();
// The ids of "iMsgHideHud" and "iMsgShowHud": every widget hides under a
// screen drawn over the play and comes back as it was, while the world
// goes on being drawn (the screen effects' off and on events stop that
// too).
const std::uint32_t *HudHideEventId();
const std::uint32_t *HudShowEventId();

// The create function of "Hud"; null when memory runs out.
CCommandHandler *HudCreate(const CCommandPacket &packet);

#endif
