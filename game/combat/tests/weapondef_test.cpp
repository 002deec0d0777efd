// The weapon table: defaults, bounded accessors and the "weapons" and
// "BulletTweak" tuning packets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "weapondef.h"
#include "weapons.h"
#include "bullettweak.h"

namespace {

// The bits are copied with memcpy because reading a float through an integer pointer is undefined
// behaviour. The weapons packet takes its floats as these raw bits in an integer entry.
std::uint32_t FloatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The table and weaponTuning are globals that a packet changes for good, so the fixture restores
// the defaults on both sides of a test. The expected values below lean on those defaults, such as
// a clip size of 6 and a cooldown of 0.5.
class WeaponDefTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        WeaponTableReset();
    }
    void TearDown() override {
        WeaponTableReset();
        FrameworkTest::TearDown();
    }

    // Creates the entity of the class by name and applies the packet.
    void Apply(const fwtest::PacketBuilder &builder) {
        CCommandPacket packet(builder.Bytes().data(), builder.Bytes().size());
        // The entity dies when Apply returns, and the tests read the table after that. What a
        // packet sets must therefore live in the table and outlast the entity that set it. The
        // builder has to be ended before it is passed in.
        std::unique_ptr<CCommandHandler> entity(CEntityFactory::Create(packet.GetClassName(), packet));
        ASSERT_NE(entity, nullptr);
    }
    void ApplyWeaponsFloat(std::uint32_t command, float v) {
        fwtest::PacketBuilder b;
        b.Class("weapons").Int(command, static_cast<std::int32_t>(FloatBits(v))).End();
        Apply(b);
    }
};

TEST_F(WeaponDefTest, DefaultsAndBoundedAccessors) {
    EXPECT_STREQ(WeaponGetName(0), "M1");
    EXPECT_STREQ(WeaponGetName(14), "GRENADE");
    EXPECT_STREQ(WeaponGetName(20), "SPECIAL WEAPON");
    EXPECT_STREQ(WeaponGetName(21), "dohickey");
    EXPECT_STREQ(WeaponGetName(-1), "dohickey");
    EXPECT_EQ(WeaponGetClipSize(3), 6);
    EXPECT_FLOAT_EQ(WeaponGetDamping(3), 0.9998f);
    EXPECT_EQ(WeaponGetCharacterDamage(5), 0.0f);
    // One below the table, one past its end and the largest integer: each must give the zero
    // definition, not a null pointer or memory outside the table.
    for (std::int32_t bad : {-1, 21, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        const WeaponDef *d = WeaponGetDef(bad);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->clipSize, 0);
        EXPECT_EQ(d->speed, 0.0f);
        EXPECT_EQ(d->fireEffect, nullptr);
        EXPECT_EQ(WeaponGetBulletLife(bad), 0.0f);
        EXPECT_EQ(WeaponIsThrown(bad), 0);
        // The zero definition has no muzzle flash callback, so the call answers 0 without touching
        // the null pointers passed here.
        EXPECT_EQ(WeaponCallMuzzleFlash(bad, 0.0f, nullptr, nullptr), 0);
    }
    // A write through the zero definition does not stick.
    WeaponGetDef(21)->clipSize = 9;
    EXPECT_EQ(WeaponGetClipSize(21), 0);
    // Types 13 and 14 sit on either side of the border where thrown weapons begin.
    EXPECT_EQ(WeaponIsThrown(13), 0);
    EXPECT_EQ(WeaponIsThrown(14), 1);
}

TEST_F(WeaponDefTest, BulletLifeFollowsAccelerationAndRange) {
    WeaponDef *d = WeaponGetDef(2);
    d->acceleration = 3.0f;
    d->range = 15.0f;
    // With an acceleration set, the range is returned unchanged as the life, whatever the speed
    // is.
    EXPECT_FLOAT_EQ(WeaponGetBulletLife(2), 15.0f);
    ApplyWeaponsFloat(39 + 2, 15.0f);  // weapon 1's speed: 150
    EXPECT_FLOAT_EQ(WeaponGetDef(1)->speed, 150.0f);
    // Without acceleration the life is range over speed: the default range of 15 at a speed of 150
    // gives 0.1.
    EXPECT_FLOAT_EQ(WeaponGetBulletLife(1), 0.1f);
}

// One row per command: the command, its float value, the weapon and field
// read back, and the value expected there.
struct CommandCase {
    std::uint32_t command;
    float value;
    std::int32_t weapon;
    // A pointer to member lets one test body read back whichever float field a row names.
    float WeaponDef::*field;
    float expected;
};

// Takes the table reset from the fixture and its rows from the parameter list below, so each row
// starts from the default table.
class WeaponCommandTest : public WeaponDefTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WeaponCommandTest, SetsTheField) {
    const CommandCase &c = GetParam();
    ApplyWeaponsFloat(c.command, c.value);
    EXPECT_FLOAT_EQ(WeaponGetDef(c.weapon)->*c.field, c.expected);
}

// The rows show how values are converted on the way in: a rate becomes its inverse (4 gives a
// cooldown of 0.25, and 0 gives 10000 instead of a division by zero), degrees become radians and
// ranges are multiplied by 10. They also show that the blocks differ in layout, since the range is
// command 38 for weapon 0 but 71 for weapon 1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WeaponCommandTest,
    ::testing::Values(CommandCase{4, 4.0f, 0, &WeaponDef::cooldown, 0.25f},
                      CommandCase{4, 0.0f, 0, &WeaponDef::cooldown, 10000.0f},
                      CommandCase{27, 90.0f, 0, &WeaponDef::pelletSpread, 1.5707963f},
                      CommandCase{28, 0.5f, 0, &WeaponDef::damping, 0.5f},
                      CommandCase{38, 20.0f, 0, &WeaponDef::range, 200.0f},
                      CommandCase{71, 3.0f, 1, &WeaponDef::range, 30.0f},
                      CommandCase{101, 2.5f, 2, &WeaponDef::acceleration, 2.5f},
                      CommandCase{107, 4.0f, 2, &WeaponDef::range, 40.0f},
                      CommandCase{175, 0.3f, 4, &WeaponDef::grenadeFriction, 0.3f},
                      CommandCase{176, 3.0f, 4, &WeaponDef::fuseTime, 3.0f},
                      CommandCase{398, 10.0f, 11, &WeaponDef::pelletSpread, 0.17453292f},
                      CommandCase{399, 0.75f, 11, &WeaponDef::damping, 0.75f},
                      CommandCase{409, 1.0f, 11, &WeaponDef::range, 10.0f},
                      CommandCase{439, 2.0f, 12, &WeaponDef::range, 20.0f},
                      CommandCase{469, 5.0f, 13, &WeaponDef::range, 50.0f},
                      CommandCase{470, 7.0f, 14, &WeaponDef::speed, 70.0f},
                      CommandCase{487, 2.5f, 15, &WeaponDef::fuseTime, 2.5f},
                      CommandCase{506, 1.5f, 17, &WeaponDef::fuseTime, 1.5f}));

TEST_F(WeaponDefTest, BlocksKeepTheirOwnLayouts) {
    // Weapon 0's k 23 is command 29: the shell model name.
    fwtest::PacketBuilder b;
    // The numbers sent differ from the defaults, so a value that lands in the wrong field or
    // weapon shows up in the checks below.
    b.Class("weapons").Text(29, "shell_a_very_long_name_that_is_cut").Text(488, "").Int(154, 12).Int(163, 3)
        .Int(389, 9).Int(390, 4).Int(421, 8).Int(422, 5).End();
    Apply(b);
    // The name is cut to 25 characters, with the terminator after them.
    EXPECT_STREQ(WeaponDef::GetShellModelName(WeaponGetDef(0)), "shell_a_very_long_name_th");
    EXPECT_EQ(WeaponGetStickSound(), -1);  // an empty stick sound name leaves it
    EXPECT_EQ(WeaponGetClipSize(4), 12);   // 141 + 13
    EXPECT_EQ(WeaponGetPellets(4), 1);     // 163 is weapon 4's ignored k 22
    EXPECT_EQ(WeaponGetClipSize(11), 9);   // 376 + 13
    EXPECT_EQ(WeaponGetMaxClips(11), 0);   // no clips command: 390 is k 15
    // Command 421 must land in the crosshair index and leave this one at its default of 0, because
    // weapon 12's block has no entry for a scope.
    EXPECT_EQ(WeaponGetDef(12)->scopeIndex, 0);
    EXPECT_EQ(WeaponGetDef(12)->crosshairIndex, 8);  // 410 + 11
    EXPECT_EQ(WeaponGetClipSize(12), 5);              // 410 + 12 is k 13
}

TEST_F(WeaponDefTest, IgnoredAndGlobalCommands) {
    // 507 lies past the last block entry; 11 and 12 have no clips command;
    // 12 and 13 have no scope index.
    fwtest::PacketBuilder b;
    b.Class("weapons").Int(507, 77).Int(0x7FFF, 77).Int(0x7FFFFFFF, 77).End();
    Apply(b);
    // The whole table is searched, since a stray command could have been credited to another
    // weapon than the nearest one. The values expected are the defaults.
    for (std::int32_t w = 0; w < WEAPON_TYPE_COUNT; ++w) {
        EXPECT_EQ(WeaponGetMaxCarried(w), 0) << w;
        EXPECT_EQ(WeaponGetClipSize(w), 6) << w;
    }
    ApplyWeaponsFloat(0, 0.0f);  // a rate of 0 is refused
    EXPECT_FLOAT_EQ(weaponTuning.WeaponFireRateFactor, 1.0f);
    ApplyWeaponsFloat(0, 2.0f);
    // A rate of 2 is stored as a factor of 0.5, so the default cooldown of 0.5 becomes 0.25.
    EXPECT_FLOAT_EQ(WeaponDef::GetCooldown(WeaponGetDef(3)), 0.25f);
    fwtest::PacketBuilder t;
    // The interval is the value sent plus one: −1 would give 0 and leaves the default of 5, while
    // the 9 sent below gives 10.
    t.Class("weapons").Int(3, -1).End();  // an interval of 0 is refused
    Apply(t);
    EXPECT_EQ(weaponTuning.TracerInterval, 5);
    fwtest::PacketBuilder u;
    u.Class("weapons").Int(3, 9).End();
    Apply(u);
    EXPECT_EQ(weaponTuning.TracerInterval, 10);
}

TEST_F(WeaponDefTest, CommandsRecognisesWeaponOfCommand) {
    const struct {
        std::int32_t command;
        std::int32_t weapon;
    } rows[] = {{0, 0}, {38, 0}, {39, 1}, {107, 2}, {108, 3}, {409, 11}, {410, 12}, {488, 15}, {506, 17},
                {507, 17}, {0x7FFF, 18}, {0x7FFFFFFF, 18}};
    // The pairs 38 and 39, 107 and 108, and 409 and 410 straddle block borders, where an error of
    // one would show. Command 507 is still credited to weapon 17 although the test above shows
    // that it sets nothing there.
    for (const auto &r : rows) {
        EXPECT_EQ(weapons::FindWeaponOfCommand(r.command), r.weapon) << r.command;
    }
}

TEST_F(WeaponDefTest, ShellsAreRefusedForNegativeCounts) {
    WeaponDef *d = WeaponGetDef(0);
    // The count is refused before the clump is looked at, so a null clump is enough here, and the
    // definition is left with no array and a count of 0.
    EXPECT_FALSE(WeaponDef::CreateShells(d, -3, nullptr));
    EXPECT_EQ(d->shells, nullptr);
    EXPECT_EQ(d->shellCount, 0);
}

TEST_F(WeaponDefTest, BulletTweakColours) {
    fwtest::PacketBuilder b;
    // A colour is sent as one integer with alpha in the top byte and is stored as red, green,
    // blue, alpha. So 0x80FF0000 becomes 255, 0, 0, 128.
    b.Class("BulletTweak").Int(0, static_cast<std::int32_t>(0x80FF0000u)).Int(2, 0x11223344).Int(3, 5).End();
    Apply(b);
    const std::uint8_t red[4] = {255, 0, 0, 128};
    EXPECT_EQ(std::memcmp(weaponTuning.TracerHeadColours[0], red, 4), 0);
    const std::uint8_t flash[4] = {0x22, 0x33, 0x44, 0x11};
    EXPECT_EQ(std::memcmp(weaponTuning.MuzzleFlashColour, flash, 4), 0);
    const std::uint8_t tail[4] = {255, 182, 16, 255};
    EXPECT_EQ(std::memcmp(weaponTuning.TracerTailColours[0], tail, 4), 0);
}

TEST_F(WeaponDefTest, WeaponsEntityInstallsCallbacksAndLetsGoOfModels) {
    fwtest::PacketBuilder b;
    b.Class("weapons").End();
    CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
    // Made-up addresses that must not be followed. They work only because the entity's end clears
    // these pointers without deleting what they point at.
    WeaponGetDef(2)->model = reinterpret_cast<RzClumpModel *>(0x1000);
    WeaponGetDef(4)->projectileModel = reinterpret_cast<RzClumpModel *>(0x1000);
    {
        // The inner scope ends the entity's life before the model checks. A packet without
        // commands is enough, as the callbacks are set by creating the entity.
        std::unique_ptr<CCommandHandler> entity(CEntityFactory::Create("weapons", packet));
        ASSERT_NE(entity, nullptr);
        // After a reset the weapons share the same default callbacks, so a difference between two
        // of them proves that creation installed its own.
        EXPECT_NE(WeaponGetDef(2)->trail, WeaponGetDef(3)->trail);
        EXPECT_NE(WeaponGetDef(11)->fireEffect, WeaponGetDef(3)->fireEffect);
    }
    // The level's models go with the level.
    EXPECT_EQ(WeaponGetDef(2)->model, nullptr);
    EXPECT_EQ(WeaponGetProjectileModel(4), nullptr);
}

} // namespace
