// The hero's inventory and loadout on a hero without a model: pickups and
// their notices, the weapon choice, reloads from the reserve, grenade kinds,
// and the "InitialLoad" entity with the loadout it carries between levels.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "appshell.h"
#include "commandpacket.h"
#include "cweapon.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herocontrols.h"
#include "initialload.h"
#include "levelwriter.h"
#include "weapondef.h"

namespace {

// Records one game event's data: the text of "setPickupDisplay", else the
// word as an integer and as a float.
class Recorder : public CGameEventListener {
public:
    explicit Recorder(const char *name) : text_(std::strcmp(name, "setPickupDisplay") == 0) {
        SubscribeGameEventByName(this, &id_, name);
    }
    ~Recorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (text_) {
            texts.push_back(data ? static_cast<const char *>(data) : "");
            return;
        }
        std::int32_t word = 0;
        float value = 0.0f;
        if (data) {
            std::memcpy(&word, data, sizeof word);
            std::memcpy(&value, data, sizeof value);
        }
        ints.push_back(word);
        floats.push_back(value);
    }
    std::vector<std::string> texts;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;

private:
    bool text_;
    std::uint32_t id_ = 0;
};

class HeroInventoryTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        InitialLoadResetCarried();
        // Every firearm: clips of 6, three clips at most; every grenade kind
        // at most 4.
        for (int type = 0; type < WEAPON_TYPE_COUNT; ++type) {
            WeaponDef *d = WeaponGetDef(type);
            saved_.push_back({d->clipSize, d->clips, d->maxCarried});
            d->clipSize = 6;
            d->clips = 3;
            d->maxCarried = 4;
        }
        savedLanguage_ = LanguageIndex;
        // One button per action.
        std::memcpy(savedCodes_, GameOptions.buttonCodes, sizeof savedCodes_);
        for (int a = 0; a < HERO_ACTION_COUNT; ++a) {
            GameOptions.buttonCodes[a] = static_cast<std::uint16_t>(1u << a);
        }
    }
    void TearDown() override {
        for (int type = 0; type < WEAPON_TYPE_COUNT; ++type) {
            WeaponDef *d = WeaponGetDef(type);
            d->clipSize = saved_[type].clipSize;
            d->clips = saved_[type].clips;
            d->maxCarried = saved_[type].maxCarried;
        }
        LanguageIndex = savedLanguage_;
        std::memcpy(GameOptions.buttonCodes, savedCodes_, sizeof savedCodes_);
        InitialLoadResetCarried();
        fwtest::FrameworkStartedTest::TearDown();
    }
    // Applies an "InitialLoad" section as a level's entity does.
    static void Load(const sample::PacketWriter &section) {
        const sample::Bytes bytes = section.Finish();
        InitialLoad load;
        load.ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    }
    // Weapon objects for every slot, the listed slots carried with the
    // given clip rounds and reserve.
    static void Arm(hero &h, std::initializer_list<std::array<std::int32_t, 3>> carried) {
        for (const auto &c : carried) {
            CarriedLoadout.CarriedSlots[c[0]] = {c[2], c[1], 1};
        }
        InitialLoadApply(&h);
        // A clip of 0 rounds reads as "fill from the reserve": set the
        // asked-for rounds again.
        for (const auto &c : carried) {
            h.weapons.slots[c[0]].weapon->SetRounds(c[1]);
            h.weapons.slots[c[0]].reserve = c[2];
        }
    }

private:
    struct Saved {
        std::int32_t clipSize, clips, maxCarried;
    };
    std::vector<Saved> saved_;
    std::int32_t savedLanguage_ = 0;
    std::uint16_t savedCodes_[GAME_OPTIONS_BUTTON_CODES] = {};
};

TEST_F(HeroInventoryTest, FirearmPickupsFillTheReserveAndSayHowMuch) {
    hero h;
    Arm(h, {{3, 6, 6}});  // an M4 with a full clip and one clip in reserve
    Recorder display("setPickupDisplay");
    fwtest::LogCapture log;
    const struct {
        int type;
        int count;
        bool taken;
        std::int32_t reserve;
        const char *text;  // null: nothing shown
    } cases[] = {
        {5, 1, true, 0, "ACQUIRED 6 ROUND(S) FOR AK47"},    // new: its first clip is in the gun
        {5, 2, true, 12, "ACQUIRED 12 ROUND(S) FOR AK47"},  // carried now: all to the reserve
        {5, 2, true, 18, "ACQUIRED 6 ROUND(S) FOR AK47"},   // up to three clips
        {5, 1, false, 18, "*AK47 AMMO AT MAX"},
        {6, 0, true, 0, "ACQUIRED 6 ROUND(S) FOR M249"},  // a new gun of no clips: its own, the reserve never below 0
        {11, 1, false, 0, nullptr},            // no slot for these types
        {13, 1, false, 0, nullptr},
        {18, 1, false, 0, nullptr},
        {-1, 1, false, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        display.texts.clear();
        EXPECT_EQ(h.AddWeaponOrAmmo(c.type, c.count), c.taken);
        if (c.type >= 0 && c.type <= 10) {
            EXPECT_EQ(h.weapons.slots[c.type].present, 1);
            EXPECT_EQ(h.weapons.slots[c.type].reserve, c.reserve);
        }
        if (c.text) {
            ASSERT_EQ(display.texts.size(), 1u);
            EXPECT_EQ(display.texts[0], c.text);
        } else {
            EXPECT_TRUE(display.texts.empty());
        }
    }
    EXPECT_EQ(log.Containing("weapon type").size(), 4u);
    // The held M4 was not touched.
    EXPECT_EQ(h.weapons.slots[3].reserve, 6);
}

// A gun taken with an empty clip fills it from what the pickup brought.
TEST_F(HeroInventoryTest, AnEmptyGunFillsItsClipFromThePickup) {
    hero h;
    Arm(h, {{3, 0, 0}});
    Recorder clips("setAmmoClips");
    EXPECT_TRUE(h.AddWeaponOrAmmo(3, 2));
    EXPECT_EQ(h.weapons.slots[3].weapon->GetRounds(), 6);
    EXPECT_EQ(h.weapons.slots[3].reserve, 6);
    ASSERT_FALSE(clips.ints.empty());
}

// Weapons taken away and then picked up again: the new weapon holds the
// rounds the notice announces, its first clip in the gun.
TEST_F(HeroInventoryTest, AWeaponTakenAwayAndPickedUpHoldsTheAnnouncedRounds) {
    hero h;
    Arm(h, {{3, 6, 12}});
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "iMsgRemoveAllWeapons");
    SendGameEvent(&id, nullptr);
    ASSERT_EQ(h.weapons.slots[3].weapon->GetRounds(), 0);
    Recorder display("setPickupDisplay");
    EXPECT_TRUE(h.AddWeaponOrAmmo(3, 2));
    ASSERT_EQ(display.texts.size(), 1u);
    EXPECT_EQ(display.texts[0], "ACQUIRED 12 ROUND(S) FOR M4");
    EXPECT_EQ(h.weapons.slots[3].weapon->GetRounds(), 6);
    EXPECT_EQ(h.weapons.slots[3].reserve, 6);
}

// While the front end holds the weapon display off (a cut-scene), the HUD
// hears no weapon values; when it comes back on, the next tick's upkeep
// sends them all once.
TEST_F(HeroInventoryTest, TheHudHearsNoWeaponValuesWhileTheDisplayIsOff) {
    hero h;
    Arm(h, {{3, 6, 6}});
    Recorder type("setHudWeaponType");
    Recorder rounds("setAmmoRounds");
    Recorder clips("setAmmoClips");
    h.weaponDisplayFlag = 0;
    h.FollowWeaponDisplay();
    h.SelectWeaponSlot(3);
    EXPECT_TRUE(h.AddWeaponOrAmmo(3, 1));
    h.FollowWeaponDisplay();
    EXPECT_TRUE(type.ints.empty());
    EXPECT_TRUE(rounds.floats.empty());
    EXPECT_TRUE(clips.ints.empty());
    h.weaponDisplayFlag = 1;
    h.FollowWeaponDisplay();
    h.FollowWeaponDisplay();
    EXPECT_EQ(type.ints, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(rounds.floats, (std::vector<float>{1.0f}));
    EXPECT_EQ(clips.ints, (std::vector<std::int32_t>{12}));
}

TEST_F(HeroInventoryTest, GrenadesUpToTheirLimit) {
    hero h;
    Recorder display("setPickupDisplay");
    Recorder count("setGrenadeCount");
    h.weapons.grenadeCount[1] = 3;
    EXPECT_TRUE(h.AddWeaponOrAmmo(WEAPON_TYPE_STICKY, 5));
    EXPECT_EQ(h.weapons.grenadeCount[1], 4);
    EXPECT_FALSE(h.AddWeaponOrAmmo(WEAPON_TYPE_STICKY, 1));
    EXPECT_EQ(h.weapons.grenadeCount[1], 4);
    EXPECT_TRUE(h.AddWeaponOrAmmo(WEAPON_TYPE_GRENADE, -3));  // a negative count takes nothing away
    EXPECT_EQ(h.weapons.grenadeCount[0], 0);
    ASSERT_EQ(display.texts.size(), 3u);
    EXPECT_EQ(display.texts[0], "ACQUIRED A STICKY GRENADE");
    EXPECT_EQ(display.texts[1], "*STICKY GRENADE AT MAX");
    EXPECT_EQ(display.texts[2], "*GRENADE AT MAX");
    EXPECT_EQ(count.ints.size(), 2u);
}

// The notices come in the player's language, in the HUD's code page, and a
// long one is cut to the 40-byte buffer instead of running past it.
TEST_F(HeroInventoryTest, NoticesByLanguageFitTheirBuffer) {
    hero h;
    Recorder display("setPickupDisplay");
    LanguageIndex = 2;
    h.ShowPickupText(0, 6);
    LanguageIndex = 4;
    h.ShowPickupText(1, 1200);
    h.ShowPickupText(1, -1);  // nothing
    LanguageIndex = 9;        // outside the table: English
    h.health = 1.0f;
    EXPECT_TRUE(h.AddHealth(0.5f));
    ASSERT_EQ(display.texts.size(), 3u);
    EXPECT_EQ(display.texts[0], "6 PATRONEN F\xDC" "R M1 ERWORBEN");
    const std::string full = "OBTUVISTE 1200 DE MUNICI\xD3" "N PARA MCRT 300";
    ASSERT_EQ(full.size(), 40u);
    EXPECT_EQ(display.texts[1], full.substr(0, 39));
    EXPECT_EQ(display.texts[2], "ADDED HEALTH");
}

TEST_F(HeroInventoryTest, HealthAndChargePickups) {
    hero h;
    Recorder display("setPickupDisplay");
    h.health = 5.0f;
    h.regenPending = 2.0f;
    EXPECT_TRUE(h.AddHealth(0.5f));  // 5 + 3, held at 6
    EXPECT_FLOAT_EQ(h.health, 6.0f);
    EXPECT_FLOAT_EQ(h.regenPending, 0.0f);
    EXPECT_FALSE(h.AddHealth(0.5f));
    h.health = 1.0f;
    h.state = HERO_STATE_DYING;
    EXPECT_FALSE(h.AddHealth(1.0f));
    EXPECT_FLOAT_EQ(h.health, 1.0f);
    ASSERT_EQ(display.texts.size(), 2u);
    EXPECT_EQ(display.texts[1], "*HEALTH AT MAX");
    // The charge item starts full.
    EXPECT_FALSE(h.AddItemCharge(1.0f));
    h.itemCharge = 0.5f;
    EXPECT_TRUE(h.AddItemCharge(0.5f));
    EXPECT_FLOAT_EQ(h.itemCharge, 1.5f);
    // The health-pack query names the kinds; it never heals.
    for (std::intptr_t kind : {-1, 0, 1, 2, 3}) {
        EXPECT_EQ(hero::CheckHealthPackKind(kind), kind >= 0 && kind <= 2) << kind;
    }
}

TEST_F(HeroInventoryTest, WeaponChoiceFollowsItsOrderAndTheButtons) {
    hero h;
    Arm(h, {{2, 1, 0}, {5, 0, 6}, {7, 0, 0}});  // slot 7 carried but empty
    h.SelectWeaponSlot(2);
    EXPECT_EQ(h.ChooseWeaponSlot(true), 5);  // the rocket is never chosen by itself
    // Buttons: next steps up to the next usable slot round the end.
    const std::uint16_t next = HeroActionMask(HERO_ACTION_NEXT_WEAPON);
    const std::uint16_t previous = HeroActionMask(HERO_ACTION_PREVIOUS_WEAPON);
    h.controls.padPressed = next;
    EXPECT_EQ(h.ChooseWeaponSlot(false), 5);
    h.SelectWeaponSlot(5);
    h.scopeOn = 1;
    EXPECT_EQ(h.ChooseWeaponSlot(false), 2);
    EXPECT_EQ(h.scopeOn, 0);  // a change leaves the scope
    h.controls.padPressed = previous;
    EXPECT_EQ(h.ChooseWeaponSlot(false), 2);
    h.controls.padPressed = 0;
    EXPECT_EQ(h.ChooseWeaponSlot(false), 5);
    // With nothing else usable the slot stays and so does the scope.
    h.weapons.slots[2].present = 0;
    h.scopeOn = 1;
    h.controls.padPressed = next;
    EXPECT_EQ(h.ChooseWeaponSlot(false), 5);
    EXPECT_EQ(h.scopeOn, 1);
    h.RequestWeaponSwitch(false);
    EXPECT_FLOAT_EQ(h.weapons.switchTimer, 0.0f);
    fwtest::LogCapture log;
    h.SelectWeaponSlot(11);
    EXPECT_EQ(h.weapons.slot, 5);
    EXPECT_EQ(log.Containing("slot 11").size(), 1u);
}

TEST_F(HeroInventoryTest, ReloadsFromTheReserveAndDropsAnEmptyGun) {
    hero h;
    Arm(h, {{3, 2, 3}, {5, 6, 12}});
    h.SelectWeaponSlot(3);
    Recorder rounds("setAmmoRounds");
    Recorder clips("setAmmoClips");
    EXPECT_TRUE(h.CanReload());
    EXPECT_TRUE(h.Reload());
    EXPECT_EQ(h.weapons.held->GetRounds(), 5);
    EXPECT_EQ(h.weapons.slots[3].reserve, 0);
    ASSERT_EQ(rounds.floats.size(), 1u);
    EXPECT_FLOAT_EQ(rounds.floats[0], 5.0f / 6.0f);
    EXPECT_EQ(clips.ints.back(), 0);
    // A gun marked spent by the reload button with rounds left stays.
    h.weapons.held->SetJammed();
    EXPECT_FALSE(h.CanReload());
    EXPECT_TRUE(h.Reload());
    EXPECT_EQ(h.weapons.slots[3].present, 1);
    h.weapons.held->ClearJammed();
    EXPECT_TRUE(h.HasAnyAmmo());
    // Empty with nothing in reserve: dropped at the reload moment.
    h.weapons.held->EmptyClip();
    h.weapons.held->Update(0.0f);
    EXPECT_FALSE(h.NeedsReload());
    h.UpdateWeapon();
    EXPECT_EQ(h.weapons.slots[3].present, 0);
    // Removing all weapons empties everything.
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "iMsgRemoveAllWeapons");
    SendGameEvent(&id, nullptr);
    EXPECT_FALSE(h.HasAnyAmmo());
    EXPECT_EQ(h.weapons.slots[5].reserve, 0);
}

TEST_F(HeroInventoryTest, GrenadeKindMovesOnFromAnEmptyKind) {
    hero h;
    Recorder kinds("setGrenadeType");
    h.weapons.grenadeCount[2] = 1;
    h.weapons.grenadeType = 0;
    h.CycleGrenadeType();
    EXPECT_EQ(h.weapons.grenadeType, 2);
    h.weapons.grenadeCount[0] = 1;
    h.controls.padPressed = HeroActionMask(HERO_ACTION_PREVIOUS_GRENADE);
    h.CycleGrenadeType();
    EXPECT_EQ(h.weapons.grenadeType, 0);
    h.controls.padPressed = 0;
    h.weapons.grenadeType = 7;  // out of range: read as kind 0
    h.CycleGrenadeType();
    EXPECT_EQ(h.weapons.grenadeType, 0);
    EXPECT_EQ(kinds.ints, (std::vector<std::int32_t>{2, 0}));
}

TEST_F(HeroInventoryTest, InitialLoadGivesItsLoadoutOrKeepsTheCarriedOne) {
    // Keep before any store: the packet's own loadout and fresh health.
    Load(sample::PacketWriter().Class("InitialLoad").Int(0, 1).Int(1, 3).Int(5, 3).Int(13, 9).Int(14, 2));
    {
        hero h;
        h.ApplyInitialLoadout();
        EXPECT_FLOAT_EQ(h.health, 100.0f);  // the hero's level start clamps it to 6
        EXPECT_EQ(h.weapons.slot, 3);
        ASSERT_NE(h.weapons.held, nullptr);
        EXPECT_EQ(h.weapons.held, h.weapons.slots[3].weapon);
        EXPECT_EQ(h.weapons.held->GetRounds(), 6);  // three clips: one in the gun, two in reserve
        EXPECT_EQ(h.weapons.slots[3].reserve, 12);
        EXPECT_EQ(h.weapons.grenadeCount[0], 4);  // at most what the kind carries
        EXPECT_EQ(h.weapons.grenadeCount[1], 2);
        for (int slot = 0; slot < HERO_WEAPON_SLOTS; ++slot) {
            EXPECT_EQ(h.weapons.slots[slot].present, slot == 3) << slot;
            EXPECT_NE(h.weapons.slots[slot].weapon, nullptr) << slot;
        }
        h.weapons.held->SetRounds(4);
        h.health = 3.0f;
        h.regenPending = 1.0f;
        InitialLoadStoreCarriedLoadout(&h);
    }
    EXPECT_EQ(CarriedLoadout.CarriedLoadoutValid, 1);
    // Keeping now holds the stored loadout, wherever the keep command
    // stands in the section.
    Load(sample::PacketWriter().Class("InitialLoad").Int(2, 5).Int(0, 1));
    CarriedSlot slots[CARRIED_SLOT_COUNT] = {};
    std::int32_t grenades[CARRIED_GRENADE_KINDS] = {};
    std::int32_t slot = -1;
    std::int32_t kind = -1;
    float health = 0.0f;
    InitialLoadGetCarriedLoadout(slots, &slot, grenades, &kind, &health);
    EXPECT_EQ(slot, 3);
    EXPECT_FLOAT_EQ(health, 4.0f);
    EXPECT_EQ(slots[3].reserve, 12);
    EXPECT_EQ(slots[3].clipRounds, 4);
    EXPECT_EQ(slots[3].carried, 1);
    EXPECT_EQ(slots[0].carried, 0);
    EXPECT_EQ(grenades[0], 4);
    // A fresh loadout whose selected slot is not carried takes the highest
    // carried slot; a selection outside the slots is bounded.
    Load(sample::PacketWriter().Class("InitialLoad").Int(0, 0).Int(1, 4).Int(3, 1).Int(8, 2));
    {
        hero h;
        h.ApplyInitialLoadout();
        EXPECT_EQ(h.weapons.slot, 6);
        EXPECT_EQ(CarriedLoadout.CarriedWeaponSlot, 6);
        EXPECT_EQ(h.weapons.slots[1].weapon->GetRounds(), 6);
        EXPECT_EQ(h.weapons.slots[1].reserve, 0);
    }
    CarriedLoadout.CarriedWeaponSlot = 99;
    CarriedLoadout.CarriedGrenadeType = -5;
    for (CarriedSlot &s : CarriedLoadout.CarriedSlots) {
        s.carried = 0;
    }
    {
        hero h;
        fwtest::LogCapture log;
        h.ApplyInitialLoadout();
        EXPECT_EQ(h.weapons.slot, 0);
        EXPECT_EQ(h.weapons.grenadeType, 0);
        EXPECT_EQ(log.Containing("outside").size(), 1u);
    }
}

} // namespace
