// "HudGPS": prints the hero's position and the camera's for testing, while
// the options block's GPS field asks for it.
#ifndef HUDGPS_H
#define HUDGPS_H

#include "hud.h"
#include "hudfont.h"

class HudGPS : public Hud {
public:
    explicit HudGPS(const CCommandPacket &packet);
    ~HudGPS() override;
    void Render(RzCamera *camera) override;
    // The last line written (tests).
    const char *Text() const { return text_; }

private:
    HudFont font_;
    char text_[80] = {};
};

CCommandHandler *HudGPSCreate(const CCommandPacket &packet);

#endif
