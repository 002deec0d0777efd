// "torvologo": the maker's logo, hidden, fading out or fading in over its
// first 0.04 s of running ticks, then held at its last alpha.
#ifndef TORVOLOGO_H
#define TORVOLOGO_H

#include "hud.h"

struct RzNamedTexture;

enum TorvoLogoCommand : std::uint32_t {
    TORVO_LOGO_TEXTURE = 0,   // texture name
    TORVO_LOGO_MODE = 1,      // TorvoLogoMode
    TORVO_LOGO_DURATION = 2,  // float; nothing reads it
};

enum TorvoLogoMode : std::int32_t {
    TORVO_LOGO_HIDDEN = 0,
    TORVO_LOGO_FADE_OUT = 1,
    TORVO_LOGO_FADE_IN = 2,
};

class TorvoLogo : public Hud {
public:
    // How long the fade of either direction takes.
    static constexpr float kFadeSeconds = 0.04f;

    explicit TorvoLogo(const CCommandPacket &packet);
    ~TorvoLogo() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::uint8_t LogoAlpha() const { return logoAlpha_; }
    std::int32_t Mode() const { return mode_; }

private:
    float timer_ = 0.0f;
    std::int32_t mode_ = TORVO_LOGO_HIDDEN;
    RzNamedTexture *logo_ = nullptr;
    std::uint8_t logoAlpha_ = 0;
};

CCommandHandler *TorvoLogoCreate(const CCommandPacket &packet);

#endif
