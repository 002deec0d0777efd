/*
 * Shows one line of HUD text and can lend its style to the loading screen. Commands fill the text,
 * the panel texture and the flag; the run tick then moves the panel's pulse, and Render draws from
 * that stored state. When the info event arrives, FillTextInfo copies the style into the sender's
 * record. HudTextBlockDraw later draws from such a record alone, without needing the widget.
 */
#include "hudtext.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "appshell.h"
#include "bacamera.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "plcore/bamemory.h"
#include "systemcommands.h"

namespace {

const CEntityClassRegistration hudTextRegistration("HudText", HudTextCreate);

// A level-data name that means no texture.
bool NoName(const char *name) { return !name || !*name || name[0] == '#'; }

} // namespace

// Gives null instead of throwing when memory runs out, so a caller has to expect null.
CCommandHandler *HudTextCreate(const CCommandPacket &packet) { return new (std::nothrow) HudText(packet); }

HudText::HudText(const CCommandPacket &packet) : Hud(packet) {
    HudFontLoad(&font_);
    SubscribeGameEventByName(this, &textInfoId_, "iMsgGetTextInfo");
    // The call also sets ownsLoadedText_, which decides whether the destructor frees the buffer.
    loadedText_ = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", &ownsLoadedText_));
    // '#' in a loaded text stands for the mark of code 4.
    for (char *c = loadedText_; c && *c; ++c) {
        if (*c == '#') {
            *c = 4;
        }
    }
}

HudText::~HudText() {
    UnsubscribeGameEvent(this, &textInfoId_);
    HudFontRelease(&font_);
    if (panel_) {
        RzNamedTextureRelease(panel_);
    }
    if (ownsLoadedText_) {
        RzEngineFree(loadedText_);
    }
}

void HudText::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    ApplyTextCommands(packet);
}

void HudText::ApplyTextCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "HudText"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::int32_t value = 0;
        const bool hasValue = entry.GetInt32(&value);
        const char *name = entry.GetString();
        switch (entry.GetCommand()) {
        case HUD_TEXT_PANEL_TEXTURE:
            // The old panel goes first, so a name that means no texture, or one that fails to
            // load, leaves the widget without a panel.
            if (panel_) {
                RzNamedTextureRelease(panel_);
                panel_ = nullptr;
            }
            if (!NoName(name)) {
                panel_ = RzNamedTextureLoad(name, nullptr);
                if (!panel_) {
                    LogPrintf(LOG_WARNING, "HudText: no panel texture \"%s\"", name);
                }
            }
            break;
        case HUD_TEXT_WORD_2:
        case HUD_TEXT_WORD_3:
        case HUD_TEXT_WORD_4:
            if (hasValue) {
                // Commands 2 to 4 map to indexes 0 to 2; a further word command needs a larger
                // words_ array.
                words_[entry.GetCommand() - HUD_TEXT_WORD_2] = value;
            }
            break;
        case HUD_TEXT_PANEL_FLAG:
            if (hasValue) {
                panelFlag_ = value;
            }
            break;
        case HUD_TEXT_TEXT:
            // The match is exact, case included; a missing name clears the text as well.
            if (!name || name[0] == '#' || std::strcmp(name, "Press START") == 0) {
                text_[0] = 0;
            } else {
                // At most 78 characters are kept; with the terminator that is 79 bytes of the 80
                // in text_.
                std::snprintf(text_, sizeof text_, "%.78s", name);
            }
            break;
        case HUD_TEXT_INFO_EVENT: ResubscribeGameEventByName(this, &textInfoId_, name); break;
        default: break;
        }
    }
}

void HudText::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == *HudRunTickEventId() && panelFlag_) {
        // A triangle wave from 0 to 1 and back every two seconds.
        panelPhase_ += FrameTime;
        if (panelPhase_ > 2.0f) {
            panelPhase_ = 0.0f;
        }
        // A phase of 0.5 gives 0.5, 1.0 gives the peak of 1, and 1.5 gives 0.5 again. While
        // panelFlag_ is zero the phase stands still.
        panelAlpha_ = panelPhase_ < 1.0f ? panelPhase_ : 2.0f - panelPhase_;
    } else if (id != 0 && id == textInfoId_ && data) {
        FillTextInfo(static_cast<HudTextInfo *>(data));
    }
    Hud::OnGameEvent(eventId, data);
}

void HudText::FillTextInfo(HudTextInfo *info) const {
    info->filled = 1;
    std::snprintf(info->text, sizeof info->text, "%s", text_);
    info->red = red_;
    info->green = green_;
    info->blue = blue_;
    info->alpha = alpha_;
    info->scale = scale_;
    info->position = position_;
    info->placement = placement_;
    info->sourceBlend = sourceBlend_;
    info->destinationBlend = destinationBlend_;
    info->centre = renderer_.centre;
    info->xScale = renderer_.xScale;
    info->scaleAgain = scale_;
    info->spare = spare_;
}

void HudText::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    const char *text = loadedText_ ? loadedText_ : text_;
    char loading[32];
    // Only the buffer text is translated: an attached text wins over text_ and is drawn as it
    // stands. The local array must outlive both draw calls below, as text points into it.
    if (!loadedText_ && std::strcmp(text_, "Loading") == 0) {
        LoadingScreenText(LanguageIndex, 0, loading, sizeof loading);
        text = loading;
    }
    // Drawn ahead of the text so that the glyphs land on top; it pulses with panelAlpha_ while the
    // text keeps alpha_.
    if (panelFlag_ && panel_) {
        renderer_.DrawTextPanel(camera, font_, panel_, text, position_, placement_, scale_, red_, green_, blue_,
                                panelAlpha_, renderer_.xScale);
    }
    renderer_.DrawText(font_, nullptr, text, camera, position_, placement_, scale_, red_, green_, blue_, alpha_,
                       sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
}

void HudTextBlockDraw(const LoadingTextDraw &draw) {
    HudTextInfo *info = static_cast<HudTextInfo *>(draw.textBlock);
    if (!info || !draw.text || !MainCamera) {
        return;
    }
    // FillTextInfo leaves the font unset, so it is rebuilt from the template on each draw.
    info->font = HudFontTemplate();
    // Without a font list the loop ends at once and the template's textures stay.
    for (std::int32_t i = 0; i < HUD_FONT_TEXTURES && draw.fonts; ++i) {
        info->font.textures[i] = draw.fonts[i];
    }
    // A renderer of its own, given the two settings the record carries, keeps this draw
    // independent of any widget.
    HudRenderer renderer;
    renderer.centre = info->centre;
    renderer.xScale = info->xScale;
    HudBeginStates();
    renderer.DrawText(info->font, nullptr, draw.text, MainCamera, info->position, info->placement, info->scale,
                      info->red, info->green, info->blue, info->alpha, info->sourceBlend, info->destinationBlend,
                      0xFFFFFFFFu);
    HudEndStates();
}
