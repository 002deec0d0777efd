/*
 * Each widget is driven by two channels: framework messages reach OnMessage and game events reach
 * OnGameEvent. A "render" message to whichever widget gets it first starts the pass for all of
 * them: HudRenderAll saves the render states, sends the render event, and each subscribed widget
 * draws itself in OnGameEvent before the states are put back. Ticks let a sending widget broadcast
 * its position, scale and visibility, which receivers store as their placement. Visibility has
 * three layers, the widget's own flag, the value saved by the screen effects and the value saved
 * while the whole HUD is hidden, and OnGameEvent keeps them apart.
 */
#include "hud.h"

#include <cstring>
#include <new>

#include "bacamera.h"
#include "barendst.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "message.h"
#include "worldmessages.h"

namespace {

const char *const kCameraType = "RzCamera*";
const char *const kUpdateType = "RzV3d";

// The frame the HUD was last drawn in.
std::uint32_t lastHudFrame = 0xFFFFFFFFu;

// The states the HUD pass changes, saved and put back in this order.
const RzRenderStateId kSavedStates[10] = {
    RZ_RS_SHADE_MODE,      RZ_RS_DEPTH_TEST,  RZ_RS_DEPTH_WRITE,      RZ_RS_TEXTURE_FILTER, RZ_RS_VERTEX_ALPHA,
    RZ_RS_TEXTURE_ADDRESS, RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_CULL_MODE,    RZ_RS_FOG_ENABLE,
};

// The registration test comes first, so a reference that was never given a name matches no message
// and its entry is not read.
bool Is(const CMessage *message, const CMessageRef &ref) {
    return ref.IsRegistered() && message->entry == ref.GetEntry();
}

// Tells a sender whether there is a receiver, so that it need not build and send an update for
// none.
bool HasLinks(const CMessageRef &ref) { return ref.IsRegistered() && ref.GetEntry()->sentinel.next != nullptr; }

const CEntityClassRegistration hudRegistration("Hud", HudCreate);

} // namespace

const std::uint32_t *HudRenderEventId() {
    // The id is static because subscriptions are given its address, which must stay valid as long
    // as widgets use it. It is resolved on the first call.
    static std::uint32_t id = *GameEventIdFromName(&id, "e_HudRender");
    return &id;
}

const std::uint32_t *HudRunTickEventId() {
    static std::uint32_t id = *GameEventIdFromName(&id, "RunTick");
    return &id;
}

const std::uint32_t *HudHideEventId() {
    static std::uint32_t id = *GameEventIdFromName(&id, "iMsgHideHud");
    return &id;
}

const std::uint32_t *HudShowEventId() {
    static std::uint32_t id = *GameEventIdFromName(&id, "iMsgShowHud");
    return &id;
}

CCommandHandler *HudCreate(const CCommandPacket &packet) { return new (std::nothrow) Hud(packet); }

Hud::Hud(const CCommandPacket &) {
    SubscribeGameEvent(this, HudRenderEventId());
    // Must run before the subscriptions below that take their ids from WorldMessages().
    WorldMessagesInit();
    // Registered under a default name without linking; HUD_UPDATE_MESSAGE in the packet can rename
    // it, and links it for a receiver.
    updateRef_.Register("MSG_HUD_UPDATE", kUpdateType);
    SubscribeGameEvent(this, HudRunTickEventId());
    RelinkByName(renderRef_, "render", kCameraType);
    SubscribeGameEvent(this, &WorldMessages().screenEfxRenderOff);
    SubscribeGameEvent(this, &WorldMessages().screenEfxRenderOn);
    SubscribeGameEvent(this, HudHideEventId());
    SubscribeGameEvent(this, HudShowEventId());
    // Widgets are deleted with the level's entities, never as handlers of
    // that message.
    Unlink(MsgFindEventHandler);
}

Hud::~Hud() {
    UnsubscribeGameEvent(this, HudRenderEventId());
    UnsubscribeGameEvent(this, &showEventId_);
    UnsubscribeGameEvent(this, &hideEventId_);
    UnsubscribeGameEvent(this, HudRunTickEventId());
    UnsubscribeGameEvent(this, &WorldMessages().screenEfxRenderOff);
    UnsubscribeGameEvent(this, &WorldMessages().screenEfxRenderOn);
    UnsubscribeGameEvent(this, HudHideEventId());
    UnsubscribeGameEvent(this, HudShowEventId());
    for (CMessageRef *ref : {&updateRef_, &showRef_, &hideRef_, &renderRef_}) {
        // The link is found through the reference, so it is undone before the reference gives up
        // its registration.
        Unlink(*ref);
        ref->Unregister();
    }
}

void Hud::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "Hud"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        // The value is read in each possible form before the switch, and each case takes the one
        // it needs. hasWord guards the numeric cases, floats included, so an entry without a
        // readable word leaves the member as it was; an empty byte entry reads as 0.
        std::uint32_t word = 0;
        const bool hasWord = entry.GetUInt32(&word);
        const std::uint8_t byte = entry.GetDataSize() > 0 ? entry.GetData()[0] : 0;
        float real = 0.0f;
        entry.GetFloat(&real);
        const char *name = entry.GetString();
        switch (entry.GetCommand()) {
        case HUD_RENDER_PRIORITY:
            if (hasWord) {
                renderPriority_ = static_cast<std::uint16_t>(word);
                // The priority is applied when the link is made, so a new one needs the old link
                // removed and made again.
                Unlink(renderRef_);
                Link(renderRef_, kCameraType, renderPriority_);
            }
            break;
        case HUD_COLOUR:
            if (hasWord) {
                // 0xFF8000 gives red 255, green 128, blue 0; the casts drop the bits above each
                // byte, so the top byte of the word has no effect.
                red_ = static_cast<std::uint8_t>(word >> 16);
                green_ = static_cast<std::uint8_t>(word >> 8);
                blue_ = static_cast<std::uint8_t>(word);
            }
            break;
        case HUD_ALPHA: alpha_ = byte; break;
        case HUD_X:
            if (hasWord) {
                // Cast through a signed integer so that positions left of the screen work:
                // 0xFFFFFFF6 becomes -10, not a huge positive number.
                position_.x = static_cast<float>(static_cast<std::int32_t>(word));
            }
            break;
        case HUD_Y:
            if (hasWord) {
                position_.y = static_cast<float>(static_cast<std::int32_t>(word));
            }
            break;
        case HUD_SCALE:
            if (hasWord) {
                scale_ = real;
            }
            break;
        case HUD_X_SCALE:
            if (hasWord) {
                renderer_.xScale = real;
            }
            break;
        case HUD_CENTRE:
            if (hasWord) {
                renderer_.centre = static_cast<std::int32_t>(word);
            }
            break;
        case HUD_UPDATE_SENDER:
            if (hasWord) {
                updateSender_ = static_cast<std::int32_t>(word);
            }
            break;
        case HUD_SPARE:
            if (hasWord) {
                spare_ = static_cast<std::int32_t>(word);
            }
            break;
        case HUD_SHOW_MESSAGE: RelinkByName(showRef_, name, nullptr); break;
        case HUD_HIDE_MESSAGE: RelinkByName(hideRef_, name, nullptr); break;
        case HUD_SHOW_EVENT: ResubscribeGameEventByName(this, &showEventId_, name); break;
        case HUD_HIDE_EVENT: ResubscribeGameEventByName(this, &hideEventId_, name); break;
        case HUD_UPDATE_MESSAGE:
            // A sender only renames its reference and stays unlinked. Were it linked, HasLinks
            // would count the sender itself and it would broadcast with nobody else listening.
            if (updateSender_) {
                Unlink(updateRef_);
                updateRef_.Reregister(name, kUpdateType);
            } else {
                RelinkByName(updateRef_, name, kUpdateType);
            }
            break;
        case HUD_VISIBLE: visible_ = byte; break;
        case HUD_SOURCE_BLEND:
            if (hasWord) {
                sourceBlend_ = HudBlendFromIndex(static_cast<std::int32_t>(word));
            }
            break;
        case HUD_DESTINATION_BLEND:
            if (hasWord) {
                destinationBlend_ = HudBlendFromIndex(static_cast<std::int32_t>(word));
            }
            break;
        default: break;
        }
    }
}

void Hud::Render(RzCamera *) {}

void Hud::OnMessage(const CMessage *message) {
    if (!message) {
        return;
    }
    // Hide is asked first: a message named for both hides.
    if (Is(message, hideRef_)) {
        visible_ = 0;
    } else if (Is(message, showRef_)) {
        visible_ = 1;
    } else if (Is(message, updateRef_)) {
        // A sender ignores updates, and one without data changes nothing. A receiver takes the
        // sender's visibility along with the placement, replacing its own.
        if (!updateSender_ && message->data) {
            const HudUpdateData *update = static_cast<const HudUpdateData *>(message->data);
            placement_ = HudPlacement{update->x, update->y, update->depth, update->scale};
            visible_ = update->visible;
        }
    } else if (Is(message, renderRef_)) {
        // Each widget linked to "render" may get here in the same frame; the frame check in
        // HudRenderAll lets only the first call draw.
        HudRenderAll(static_cast<RzCamera *>(message->data));
    }
}

void Hud::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == *HudRunTickEventId()) {
        // Sent on each tick, changed or not, so a receiver linked later catches up on the next
        // one.
        if (updateSender_ && HasLinks(updateRef_)) {
            position_.sentScale = scale_;
            HudUpdateData update = {position_.x, position_.y, position_.depth, position_.sentScale, visible_};
            BroadcastMessage(updateRef_, &update);
        }
    } else if (id == *HudRenderEventId()) {
        Render(static_cast<RzCamera *>(data));
        // The widget's quads go out before the next widget draws over them.
        HudRenderer::FlushQuads();
    } else if (id == showEventId_) {
        visible_ = 1;
    } else if (id == hideEventId_) {
        visible_ = 0;
    } else if (id == WorldMessages().screenEfxRenderOff) {
        // Under a hidden HUD the effect's pair acts on what the HUD will
        // come back to.
        std::uint8_t &shown = hiddenHud_ ? visibleBeforeHidden_ : visible_;
        savedVisible_ = shown;
        shown = 0;
    } else if (id == WorldMessages().screenEfxRenderOn) {
        (hiddenHud_ ? visibleBeforeHidden_ : visible_) = savedVisible_;
    } else if (id == *HudHideEventId()) {
        // Only the first hide records the visibility; a second would record the 0 set by the
        // first, and the widget would never come back.
        if (!hiddenHud_) {
            hiddenHud_ = 1;
            visibleBeforeHidden_ = visible_;
        }
        visible_ = 0;
    } else if (id == *HudShowEventId()) {
        // A show without a hide before it is ignored, since there is no recorded state to bring
        // back.
        if (hiddenHud_) {
            hiddenHud_ = 0;
            visible_ = visibleBeforeHidden_;
        }
    }
}

namespace {
// One shared set of values: a second begin before the end would overwrite the states to put back.
// Its size, the loops' limit and kSavedStates must stay in step.
RzInt32 savedStates[10];
} // namespace

void HudBeginStates() {
    for (int i = 0; i < 10; ++i) {
        // All ten are saved, though only six are set below. Blend functions, cull mode and fog are
        // saved as well so that widgets may change them while drawing.
        savedStates[i] = RzRenderStateGetInt(kSavedStates[i]);
    }
    RzRenderStateSetInt(RZ_RS_SHADE_MODE, RZ_SHADE_GOURAUD);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_WRAP);
}

void HudEndStates() {
    // Quads still gathered must be drawn before the loop, or they would go out under the restored
    // states.
    HudRenderer::FlushQuads();
    for (int i = 0; i < 10; ++i) {
        RzRenderStateSetInt(kSavedStates[i], savedStates[i]);
    }
}

void HudRenderAll(RzCamera *camera) {
    if (FrameCounter == lastHudFrame) {
        return;
    }
    // A camera that cannot start rendering gets no HUD this frame, and no
    // states are put back that were never saved.
    if (camera && RzCameraStartRender(camera)) {
        HudBeginStates();
        // Reaches each widget's OnGameEvent, which calls its Render and flushes its quads, all
        // before this call returns to HudEndStates.
        SendGameEvent(HudRenderEventId(), camera);
        HudEndStates();
        RzCameraFinishRender(camera);
    }
    // Recorded even when the camera could not start, so the other widgets do not try again in the
    // same frame.
    lastHudFrame = FrameCounter;
}

void HudForgetLastFrame() { lastHudFrame = 0xFFFFFFFFu; }
