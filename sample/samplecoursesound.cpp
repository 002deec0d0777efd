#include "samplecoursesound.h"

#include <string>

#include "levelwriter.h"
#include "samplesavepoint.h"
#include "samplesurfacesounds.h"
#include "samplewindhud.h"

namespace sample {

namespace {

// Surface types and the "SurfaceList" fields of their sound lists (command
// type × 12 + field).
const std::uint32_t kDefaultSurface = 0;
const std::uint32_t kStoneSurface = 1;
const std::uint32_t kMetalSurface = 2;
const std::uint32_t kDirtSurface = 4;
const std::uint32_t kImpactListField = 3;   // list 1: where a bullet strikes
const std::uint32_t kGrenadeListField = 7;  // list 2: a thrown grenade's contacts
const std::uint32_t kWeaponListField = 8;   // list 3: a dropped weapon's contacts
const std::uint32_t kStepListField = 9;     // list 4: footsteps, left then right

} // namespace

const char *const kWindLeverEvent = "iMsgWindLever";
const char *const kWindSoundName = "DesertWind";

void WindLeverPlace(float (&at)[3]) {
    float centre[3], half[3];
    SavePointBox(centre, half);
    at[0] = centre[0];
    at[1] = centre[1] - 5.0f;
    at[2] = centre[2] + 40.0f;
}

void AddCourseSound(LevelWriter &level, std::int32_t firstId) {
    // The listener follows the main camera: each of its renders passes
    // the camera to the microphone.
    level.CreateEntity(PacketWriter()
                           .Class("SoundMicrophone")
                           .Id(firstId + SAMPLE_SOUND_MICROPHONE)
                           .Class("SoundMicrophone")
                           .Text(0, "iMsgDoRender")
                           .Finish());
    // Every category's distances; the commands count tens of units.
    PacketWriter ranges;
    ranges.Class("CSoundPropertyHelper").Id(firstId + SAMPLE_SOUND_RANGES).Class("CSoundPropertyHelper");
    for (std::uint32_t category = 0; category < 6; ++category) {
        ranges.Float(2 * category, kSoundNearUnits / 10.0f).Float(2 * category + 1, kSoundFarUnits / 10.0f);
    }
    level.CreateEntity(ranges.Finish());
    // The lever: the button model, switched on, armed and in the world from
    // the start; a button (action type 2) held for a second from within 30
    // units, the hero turned towards it. A pull takes it out of the world
    // until the wind HUD's events arm it and put it back.
    float at[3];
    WindLeverPlace(at);
    level.CreateEntity(PacketWriter()
                           .Class("CActionTrigger")
                           .Id(firstId + SAMPLE_SOUND_LEVER)
                           .Class("CSystemCommands")
                           .Text(0, "hud-button")
                           .Raw(1, Placement(at))
                           .Class("CActionTrigger")
                           .Int(0, 1)
                           .Text(3, kWindLeverBackEvent)
                           .Text(4, kWindLeverArmEvent)
                           .Text(5, kWindLeverEvent)
                           .Text(7, kWindLeverEvent)
                           .Float(9, 3.0f)
                           .Float(10, 180.0f)
                           .Float(13, 1.0f)
                           .Int(14, 2)
                           .Int(17, 1)
                           .Int(18, 1)
                           .Finish());
    // The wind at the lever (a hidden crate gives it its place), for three
    // seconds.
    level.CreateEntity(PacketWriter()
                           .Class("TriggeredSound")
                           .Id(firstId + SAMPLE_SOUND_WIND)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placement(at, 0.1f))
                           .Int(4, 1)
                           .Class("TriggeredSound")
                           .Text(0, kWindLeverEvent)
                           .Float(2, kSoundNearUnits / 10.0f)
                           .Float(3, kSoundFarUnits / 10.0f)
                           .Text(4, kWindSoundName)
                           .Int(6, 1)
                           .Float(7, kWindSeconds)
                           .Finish());
    // What the course's surfaces sound like: its dirt ground, its stone
    // walls, platforms and ramps, the metal pole, and whatever carries no
    // surface of its own, which sounds as stone.
    struct Surface {
        std::uint32_t type;
        const char *impact;
        const char *const (&steps)[2];
    } const surfaces[] = {
        {kDefaultSurface, kStoneImpactSound, kStoneStepSounds},
        {kStoneSurface, kStoneImpactSound, kStoneStepSounds},
        {kMetalSurface, kMetalImpactSound, kStoneStepSounds},
        {kDirtSurface, kDirtImpactSound, kDirtStepSounds},
    };
    PacketWriter lists;
    lists.Class("SurfaceList").Id(firstId + SAMPLE_SOUND_SURFACES).Class("SurfaceList");
    for (const Surface &s : surfaces) {
        lists.Text(s.type * 12 + kImpactListField, s.impact)
            .Text(s.type * 12 + kGrenadeListField, kGrenadeKnockSound)
            .Text(s.type * 12 + kWeaponListField, kWeaponKnockSound)
            .Text(s.type * 12 + kStepListField, SoundNameList(s.steps));
    }
    level.CreateEntity(lists.Finish());
}

} // namespace sample
