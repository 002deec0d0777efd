// "HudText": a text from its packet, from the entity's text resource, or the
// loading text of the game's language, optionally over pulsing glow panels;
// it tells the loading screen its style when asked ("iMsgGetTextInfo").
#ifndef HUDTEXT_H
#define HUDTEXT_H

#include "hud.h"
#include "hudtextinfo.h"

struct RzNamedTexture;

enum HudTextCommand : std::uint32_t {
    HUD_TEXT_PANEL_TEXTURE = 1,  // name
    HUD_TEXT_WORD_2 = 2,         // stored, nothing reads them
    HUD_TEXT_WORD_3 = 3,
    HUD_TEXT_WORD_4 = 4,
    HUD_TEXT_PANEL_FLAG = 5,
    HUD_TEXT_TEXT = 6,           // '#' or "Press START": none
    HUD_TEXT_INFO_EVENT = 7,     // name of the event answered with the style
};

class HudText : public Hud {
public:
    explicit HudText(const CCommandPacket &packet);
    ~HudText() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // The style record as the loading screen reads it (its font untouched).
    void FillTextInfo(HudTextInfo *info) const;
    // The text buffer (what command 6 or a timer put there).
    const char *Text() const { return text_; }
    float PanelAlpha() const { return panelAlpha_; }

protected:
    // Reads the section "HudText" alone.
    void ApplyTextCommands(const CCommandPacket &packet);

    HudFont font_;
    RzNamedTexture *panel_ = nullptr;
    std::int32_t words_[3] = {0, 0, 0};
    std::int32_t panelFlag_ = 0;
    char text_[80] = {};
    std::uint32_t textInfoId_ = 0;
    float panelPhase_ = 0.0f;
    float panelAlpha_ = 0.0f;
    char *loadedText_ = nullptr;  // the attached text, '#' made code 4
    bool ownsLoadedText_ = false;
};

CCommandHandler *HudTextCreate(const CCommandPacket &packet);

#endif
