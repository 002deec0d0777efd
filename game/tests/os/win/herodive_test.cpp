// The hero's dive off a manned gun in the running demo level: the scripted
// pad mans the wide-turning minigun, the hero dives off it and holds his
// rifle again, in the hand and shown; the dive's grunt, a wave of the
// level's bank, reaches the captured mix; killed afterwards, the dying hero
// keeps the pause menu shut on every update, and on the level loaded again
// the folded weapon panel shows the weapon and grenade in hand and the
// ammunition number beside it (herodive_reloaded.png beside the test).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "cweapon.h"
#include "demoview.h"
#include "hud.h"
#include "levelmanager.h"
#include "samplehud.h"
#include "gamesound.h"
#include "hero.h"
#include "padrun.h"
#include "panelread.h"
#include "pausemenu.h"
#include "samplelocomotion.h"
#include "os/win/soundcapture.h"
#include "stationaryweapon.h"

namespace {

const std::int32_t kWideGunId = 5800;

// Game time from the HUD's start until the weapon panel has slid in, opened
// for four seconds and folded, with some to spare.
const float kPanelFoldedAfter = 8.5f;

TEST(HeroDiveGameTest, ADiveOffAGunGivesTheRifleBackWithAGruntAndDeathKeepsThePauseMenuShut) {
    // Still until the hero stands at the gun, then use: he mans it.
    ASSERT_TRUE(fwtest::UseScriptedPad("herodive_run", "# the dive's pad\n30\n1 b=2\n300\n"));
    bool started = false, manned = false, dived = false;
    CWeapon *slotWeapon = nullptr, *held = nullptr;
    bool hidden = true;
    int gruntId = -1;
    float quiet = 0.0f, heard = 0.0f;
    bool pauseAllowedAlive = false, pauseAllowedDying = true;
    bool reloaded = false;
    fwtest::PanelRead panel;
    bool soundOn = false;
    {
        fwtest::DemoView view;
        started = view.Start(320, 240, "herodive_data", fwtest::WithoutEnemies());
        view.DrawTicks(false);  // nothing here reads a picture
        auto *gun = started ? static_cast<CStationaryWeapon *>(FindEntityByInstanceId(kWideGunId)) : nullptr;
        if (started && TheHero && gun) {
            hero &h = *TheHero;
            const Vector3 g = {sample::kGunPad[0], sample::kGunPad[1], sample::kGunPad[2]};
            // Behind the gun, facing along its barrel (+z).
            h.SetPosition(g + Vector3{0.0f, 0.0f, -6.0f});
            for (int i = 0; i < 60 && h.state != HERO_STATE_STATIONARY_WEAPON; ++i) {
                view.Run(1);
            }
            manned = h.state == HERO_STATE_STATIONARY_WEAPON && h.weapons.held == gun;
            view.Run(10);
            gruntId = h.soundDivingGrunt;
            soundOn = SoundIsEnabled();
            slotWeapon = h.weapons.slots[h.weapons.slot].weapon;
            // The level's own sounds over the time the grunt will be heard.
            std::size_t start = rztest::ReadSoundCapture().size();
            view.RunFor(0.6f);
            Sleep(200);
            quiet = rztest::LoudestCapturedSince(start);
            // The dive button's press window closed: the next update dives.
            start = rztest::ReadSoundCapture().size();
            h.diveArmed = 1;
            h.diveWindowOpen = 0;
            view.Run(1);
            dived = h.state == HERO_STATE_DIVING;
            held = h.weapons.held;
            hidden = held ? held->IsHidden() : true;
            view.RunFor(0.6f);
            Sleep(200);
            heard = rztest::LoudestCapturedSince(start);
            view.Run(60);
            pauseAllowedAlive = IsPauseMenuAllowed();
            std::uint32_t kill = 0;
            SendGameEvent(GameEventIdFromName(&kill, "iMsgKillHero"), nullptr);
            view.Run(2);
            // The level flow shuts the pause menu once, on the death; were
            // it let open again meanwhile (as the save screen does), the
            // dying hero's next update shuts it.
            PauseMenuAllow();
            view.Run(2);
            pauseAllowedDying = IsPauseMenuAllowed();
            // The death's end loads the level again (drawn, as the game
            // draws every tick). The HUD starts on it; once the weapon panel
            // has slid in, opened and folded (some seven seconds) it shows
            // the weapon and grenade in hand and the ammunition beside it.
            view.DrawTicks(true);
            CLevelManager *levels = GetLevelManager();
            reloaded = levels && view.IdleUntil(
                                     [&] {
                                         return levels->IsLoaded() && levels->CurrentLevel() == LEVEL_GAME &&
                                                TheHero && TheHero->state != HERO_STATE_DYING;
                                     },
                                     1200) >= 0;
            if (reloaded) {
                view.DrawTicks(false);
                view.RunFor(kPanelFoldedAfter);
                HudForgetLastFrame();
                panel = fwtest::ReadPanel(view.Shoot("herodive_reloaded.png"));
            }
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);
    ASSERT_TRUE(manned) << "the pad did not man the gun";
    EXPECT_TRUE(dived);
    ASSERT_NE(slotWeapon, nullptr) << "the demo's hero carries a weapon";
    EXPECT_EQ(held, slotWeapon) << "off the gun the hero holds his own weapon";
    EXPECT_FALSE(hidden) << "and it is shown";
    EXPECT_NE(gruntId, -1) << "the level's bank has the dive's grunt";
    if (std::getenv("RZ_SOUND_CAPTURE")) {
        ASSERT_TRUE(soundOn) << "the game did not open a DirectSound device";
        EXPECT_GT(heard, 0.05f) << "the grunt is not in the mix (the level alone: " << quiet << ")";
        EXPECT_GT(heard, 2.0f * quiet) << "the grunt (" << heard << ") is not louder than the level alone";
    }
    EXPECT_TRUE(pauseAllowedAlive);
    EXPECT_FALSE(pauseAllowedDying) << "the pause menu may open while the hero dies";
    ASSERT_TRUE(reloaded) << "the level did not load again after the death";
    EXPECT_GT(panel.weapon, 20) << "the folded weapon panel shows no weapon";
    EXPECT_GT(panel.grenade, 10) << "the folded weapon panel shows no grenade";
    EXPECT_GT(panel.ammunition, 10) << "no ammunition number beside the panel";
}

} // namespace
