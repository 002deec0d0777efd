// The reach test, the fraction table, the weapon mapping and the display
// text shared by the pickups.
#include <gtest/gtest.h>

#include <string>

#include "pickuprules.h"

namespace {

// Height and horizontal distance must be limited separately: 12 units sideways passes when level
// (144 squared), while 11 units of height fails (121 against 101).
TEST(PickupRules, Reach) {
    const Vector3 pickup = {100.0f, 20.0f, -40.0f};
    const struct {
        Vector3 hero;  // relative to the pickup, before the lift of 10
        bool in;
    } cases[] = {
        {{12.0f, -10.0f, 0.0f}, true},
        {{0.0f, -10.0f, -12.0f}, true},
        {{12.6f, -10.0f, 0.0f}, false},
        {{0.0f, 1.0f, 0.0f}, false},     // 11 above
        {{0.0f, -21.0f, 0.0f}, false},   // 11 below
        {{0.0f, 0.0f, 0.0f}, true},      // 10 above: 100 <= 101
    };
    for (const auto &c : cases) {
        // The hero's offset is added to a pickup away from the origin, so the result must depend
        // on the difference of the two positions.
        EXPECT_EQ(PickupInReach(pickup + c.hero, kPlacedPickupLift, pickup, kPickupMinRadius), c.in)
            << c.hero.x << " " << c.hero.y << " " << c.hero.z;
    }
}

// Amounts outside 0 and 1 still give a table value: 7 yields 1.0 and -3 yields 0.5. Both fractions
// are exact in binary, so plain equality is enough.
TEST(PickupRules, FractionsStayInTheTable) {
    const struct {
        std::int32_t kind;
        std::int32_t amount;
        float fraction;
    } cases[] = {{1, 0, 0.5f}, {1, 1, 1.0f}, {2, 0, 0.5f}, {2, 1, 1.0f},
                 {1, 7, 1.0f}, {2, 7, 1.0f}, {2, -3, 0.5f}, {1, 3, 1.0f}};
    for (const auto &c : cases) {
        EXPECT_EQ(PickupFraction(c.kind, c.amount), c.fraction) << c.kind << " " << c.amount;
    }
}

TEST(PickupRules, WeaponTypes) {
    const struct {
        std::int32_t value;
        bool mapped;
        std::int32_t type;
    } cases[] = {{0, true, 0}, {8, true, 8}, {9, true, 14}, {12, true, 17}, {13, false, 99}, {-1, false, 99}};
    for (const auto &c : cases) {
        // 99 is a marker no mapped case yields: a refused value such as 13 must leave it
        // untouched, while 9 to 12 are shifted up by 5.
        std::int32_t type = 99;
        EXPECT_EQ(PickupWeaponTypeFromLevel(c.value, &type), c.mapped) << c.value;
        EXPECT_EQ(type, c.type) << c.value;
    }
}

TEST(PickupRules, DisplayText) {
    char text[kPickupTextLength + 1];
    const std::string longText(60, 'x');
    PickupSetDisplayText(text, longText.c_str());
    EXPECT_EQ(std::string(text), std::string(38, 'x'));
    // The buffer still holds 38 x's here, so a text starting with # must actively empty it.
    PickupSetDisplayText(text, "#hidden");
    EXPECT_EQ(std::string(text), "");
    PickupSetDisplayText(text, "Keycard");
    EXPECT_EQ(std::string(text), "Keycard");
}

} // namespace
