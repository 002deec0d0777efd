#include "sampleboss.h"

#include <set>

#include "enemyanimtable.h"
#include "fxclump.h"
#include "sampleanimation.h"
#include "sampleenemies.h"
#include "samplelocomotion.h"

namespace sample {

// Left of the course (x 130 and beyond), level with its ground, between
// the wall behind the start and the enemies' rows.
const float kBossPlace[3] = {180.0f, kCourseGround, kHeroStart[2] + 20.0f};
const float kBossFloor[4] = {130.0f, 230.0f, kHeroStart[2] - 282.0f, kHeroStart[2] + 28.0f};

namespace {

// The boss and its section face the course (−x).
constexpr float kFacingCourse = -1.5707963f;

// The cover marker: a bare frame that only places the cover.
Bytes BossMarkerChunk() {
    rzfix::ClumpFixture clump;
    clump.frames.push_back(rzfix::FrameFixture{});
    return rzfix::ClumpChunk(clump);
}

// The boss's fighting strategy: sighting the hero puts it on guard, as the
// course's watchers; a hit or a round passing near makes it engage him,
// moving about its floor as it fires, and a behaviour that ends leaves it
// firing where it stands. The behaviours are the course's fighters'.
Bytes BossFightStrategy(std::int32_t id) {
    return PacketWriter()
        .Class("strategy")
        .Id(id)
        .Class("strategy")
        .Text(0, kBossStrategy)
        .Text(2, "_enemyStandAndShoot")
        .Text(7, "_enemyGuard")
        .Text(9, "_enemyEngage")
        .Text(12, "_enemyEngage")
        .Finish();
}

} // namespace

std::vector<std::pair<std::string, Bytes>> BossClips() {
    const Bytes still = EnemyClipChunk(false);
    const Bytes gait = EnemyClipChunk(true);
    if (still.empty() || gait.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, Bytes>> clips;
    std::set<std::string> written;
    for (int id = 0; id < kEnemyAnimCount; ++id) {
        const std::string name = EnemyAnimRow(id)->name;
        if (!written.insert(name).second) {
            continue;
        }
        Bytes posed = EnemyPosedClipChunk(id);
        if (!posed.empty()) {
            clips.push_back({name + ".ANM", std::move(posed)});
        } else {
            clips.push_back({name + ".ANM", EnemyRowIsGait(id) ? gait : still});
        }
    }
    return clips;
}

bool AddBoss(LevelWriter &level, std::int32_t firstId) {
    const Bytes model = EnemyClumpChunk();
    const Bytes marker = BossMarkerChunk();
    const std::vector<std::pair<std::string, Bytes>> clips = BossClips();
    if (model.empty() || marker.empty() || clips.empty()) {
        return false;
    }
    level.Embedded("archer_model", "boss-model", "rzID_CLUMP", model);
    level.Embedded("archer", "boss-anim", "ANIM_CAT", AnimCatalogResource(clips));
    level.Embedded("boss-cover-marker", "boss-cover-marker", "rzID_CLUMP", marker);
    std::int32_t id = firstId;
    // Where the beaten boss is put: behind it, facing the course.
    level.CreateEntity(PacketWriter()
                           .Class("cover")
                           .Id(id++)
                           .Class("CSystemCommands")
                           .Text(0, "boss-cover-marker")
                           .Raw(1, TurnedPlacement(kBossPlace[0] + 20.0f, kCourseGround, kBossPlace[2] - 40.0f,
                                                   kFacingCourse))
                           .Class("cover")
                           .Text(0, "archerWoundedCover")
                           .Int(1, 0)
                           .Finish());
    // The boss, facing the course (−x), on guard once it sees the hero.
    level.CreateEntity(PacketWriter()
                           .Class("archerBoss")
                           .Id(id++)
                           .Class("CSystemCommands")
                           .Raw(1, TurnedPlacement(kBossPlace[0], kBossPlace[1], kBossPlace[2], kFacingCourse))
                           .Class("Cenemy1")
                           .Text(0, kBossStartEvent)
                           .Int(3, 0)
                           .Text(4, kBossStrategy)
                           .Text(5, "_enemyStand")
                           .Int(12, 1)
                           .Float(17, kSampleEnemyHearing)
                           .Class("strategy")
                           .Float(17, 30.0f)
                           .Finish());
    // One enemy for each wave the boss calls, beside it.
    const char *const waves[] = {"BossWave2", "BossWave3", "BossWave4"};
    for (int k = 0; k < 3; ++k) {
        const float x = kBossPlace[0] + 10.0f;
        const float z = kBossPlace[2] - 60.0f - 30.0f * static_cast<float>(k);
        level.CreateEntity(PacketWriter()
                               .Class("Cenemy1")
                               .Id(id++)
                               .Class("CSystemCommands")
                               .Raw(1, TurnedPlacement(x, kCourseGround, z, kFacingCourse))
                               .Class("Cenemy1")
                               .Text(0, waves[k])
                               .Int(3, 0)
                               .Text(4, "_enemyWatch")
                               .Text(5, "_enemyStand")
                               .Int(12, 1)
                               .Float(17, kSampleEnemyHearing)
                               .Class("strategy")
                               .Float(17, 30.0f)
                               .Finish());
    }
    // The sender: the boss wakes as the level starts.
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(id++)
                           .Class("EventTester")
                           .Text(0, kBossStartEvent)
                           .Int(1, 1)
                           .Finish());
    level.CreateEntity(BossFightStrategy(id++));
    return true;
}

} // namespace sample
