// The sample data reads back through the framework: the shell level makes
// its world and clump entities (read from files), lights, event tester and
// pad, and starts the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cmath>
#include <cstring>

#include "baframe.h"
#include "batexdict.h"
#include "babinwor.h"
#include "rzwldids.h"
#include "baworld.h"
#include "baworobj.h"
#include "commandhandler.h"
#include "fpsrender.h"
#include "bulletmanager.h"
#include "bulletmessage.h"
#include "bustable.h"
#include "gameeventlistener.h"
#include "target.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "herotestview.h"
#include "hudinfo.h"
#include "hudmenu.h"
#include "leveltriggers.h"
#include "memcard.h"
#include "pausemenu.h"
#include "menumanager.h"
#include "samplemenus.h"
#include "samplemovies.h"
#include "samplerunfolder.h"
#include "shothit.h"
#include "entityfactory.h"
#include "message.h"
#include "showmovie.h"
#include "torvologo.h"
#include "enemy.h"
#include "enemyrank.h"
#include "explode.h"
#include "proxyclump.h"
#include "stationaryweapon.h"
#include "weapondef.h"
#include "materiallink.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "frameloop.h"
#include "fxenvironmentmap.h"
#include "fxpartspray.h"
#include "fwmath.h"
#include "torvolevelresource.h"
#include "leveltexturedictionaries.h"
#include "padinput.h"
#include "resourcelist.h"
#include "rzphanim.h"
#include "rzpmatfx.h"
#include "rzppatch.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "rztestsupport.h"
#include "samplecontent.h"
#include "samplecombat.h"
#include "sampleenemies.h"
#include "samplelocomotion.h"
#include "sampleworldrender.h"
#include "sampleweapons.h"
#include "helicopter.h"
#include "samplehelicopter.h"
#include "sampleropeenemy.h"
#include "sampleoutpost.h"
#include "sampleboss.h"
#include "aibehaviour.h"
#include "strategy.h"
#include "enemystimulus.h"
#include "samplesavepoint.h"
#include "samplecoursesound.h"
#include "samplesurfacesounds.h"
#include "samplefinale.h"
#include "samplewindhud.h"
#include "samplecomradedown.h"
#include "sampleparticles.h"
#include "samplehero.h"
#include "entityclump.h"
#include "basector.h"
#include "baclump.h"
#include "balight.h"
#include "baframe.h"
#include "bustable.h"
#include "duststorm.h"
#include "fxbaselight.h"
#include "fxpartspray.h"
#include "samplelighting.h"
#include "hudtimer.h"
#include "hudcounter.h"
#include "samplehud.h"
#include "hudmessages.h"
#include "actiontrigger.h"
#include "soundrangetable.h"
#include "gamesound.h"
#include "fysxrope.h"
#include "scripttask.h"
#include "basicemitter.h"
#include "particlesystem.h"
#include "surfacelist.h"
#include "soundseam.h"
#include "glassclump.h"
#include "glasspane.h"
#include "crc32table.h"
#include "streamchunkhandler.h"
#include "plcore/bastream.h"
#include "../../game/ai/tests/enemytestaccess.h"

namespace {

// Every face of the walking course the hero cannot see (in its collision
// world but not drawn: the walls along the edges of his ground and the
// corridor's invisible wall) takes no decal, so that no bullet hole or
// shadow lies on it in mid-air.
TEST(SampleCourseTest, ItsUnseenFacesTakeNoDecal) {
    rzfix::SectorFixture collision;
    std::vector<std::int32_t> words;
    sample::AddLocomotionCourse(collision, &words);
    ASSERT_EQ(words.size(), collision.triangles.size());
    const rzfix::SectorFixture drawn = sample::CourseSector();
    using Corners = std::array<std::array<float, 3>, 3>;
    const auto corners = [](const rzfix::SectorFixture &sector, const RzPolyTriangle &t) {
        Corners c;
        for (int k = 0; k < 3; ++k) {
            const RzV3d &p = sector.positions[t.vertex[k]];
            c[k] = {p.x, p.y, p.z};
        }
        std::sort(c.begin(), c.end());
        return c;
    };
    std::set<Corners> shown;
    for (const RzPolyTriangle &t : drawn.triangles) {
        shown.insert(corners(drawn, t));
    }
    int unseen = 0;
    for (std::size_t i = 0; i < collision.triangles.size(); ++i) {
        if (shown.count(corners(collision, collision.triangles[i])) != 0) {
            continue;
        }
        ++unseen;
        const std::uint32_t flags = static_cast<std::uint32_t>(words[i]) >> 16;
        EXPECT_NE(flags & SURFACE_NO_DECAL, 0u) << "course triangle " << i << " (flags " << flags << ")";
    }
    EXPECT_GT(unseen, 0) << "no face of the course is unseen";
}

class SampleContentTest : public rztest::EngineTest {
protected:
    // The sample data written into a fresh folder `name` in the run's own
    // folder, and its game level read there with the game tick
    // off; StopGameLevel undoes it all.
    void StartGameLevel(const char *name, const sample::SampleOptions &options = sample::SampleOptions());
    void StopGameLevel();
    std::filesystem::path saved_;
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpMatFxAttach());
        ASSERT_TRUE(RzpPatchAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(MaterialLinkPluginAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
    }
};

std::vector<std::uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a level file of the current folder into the started framework.
bool ReadLevelFile(const char *path) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = bytes.empty() ? nullptr : RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return false;
    }
    ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
    RzByteStreamClose(stream, nullptr);
    return true;
}

// A world file of the current folder read whole; null when it cannot be.
RzBspWorld *ReadWorldFile(const char *path) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = bytes.empty() ? nullptr : RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return nullptr;
    }
    RzBspWorld *world =
        RzByteStreamSeekChunk(stream, rzID_WORLD, nullptr, nullptr) ? RzBspWorldChunkRead(stream) : nullptr;
    RzByteStreamClose(stream, nullptr);
    return world;
}

RzBspSector *CountSectorTriangles(RzBspSector *sector, void *data) {
    *static_cast<long *>(data) += sector->triangleCount;
    return sector;
}

void SampleContentTest::StartGameLevel(const char *name, const sample::SampleOptions &options) {
    const std::string folder = sampletest::RunFolder(name);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder, options));
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/DESERT/DESERT2.dat"));
}

void SampleContentTest::StopGameLevel() {
    StopFramework();
    // What the sound layer's level unload deletes.
    SoundDeleteLevelSingletons();
    FreeAllResources();
    DeleteLevelTextureDictionaries();
    std::filesystem::current_path(saved_);
}

TEST_F(SampleContentTest, TheShellLevelBuildsItsScene) {
    const std::string folder = sampletest::RunFolder("samplecontent");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder));
    for (const char *name : {"settings.cfg", "LEVELS/LOGO.dat", "LEVELS/PERMDAT3.DAT", "LEVELS/DESERT/DESERT2.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
    }
    // The level names its files relative to the data folder, where the game runs.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const long memAtStart = MemLiveBlocks;
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/SHELL.dat"));
    EXPECT_TRUE(TickEnabled());                        // the system started
    EXPECT_NE(FindEntityByInstanceId(1), nullptr);     // EventTester
    EXPECT_NE(FindEntityByInstanceId(10), nullptr);    // the world's CEntity
    EXPECT_NE(FindEntityByInstanceId(11), nullptr);    // the two lights
    EXPECT_NE(FindEntityByInstanceId(12), nullptr);
    EXPECT_NE(FindEntityByInstanceId(13), nullptr);    // the clump's CEntity
    EXPECT_NE(FindEntityByInstanceId(20), nullptr);    // the pad
    EXPECT_NE(FindEntityByInstanceId(30), nullptr);    // the corner view's gate,
    EXPECT_NE(FindEntityByInstanceId(31), nullptr);    // sub-raster camera
    FPSRender *corner = static_cast<FPSRender *>(FindEntityByInstanceId(32));
    ASSERT_NE(corner, nullptr);                        // and world renderer
    EXPECT_EQ(corner->World(), FindResourceById("corner-world", nullptr, nullptr, nullptr));
    EXPECT_EQ(corner->FogType(), 1);
    EXPECT_EQ(corner->ClearFlags(), 3u);
    EXPECT_NE(FindEntityByInstanceId(14), nullptr);    // the sparks
    EXPECT_NE(FindEntityByInstanceId(15), nullptr);    // the mirror's CEntity
    // The mirror's environment-mapped material follows the spinning frame.
    const CFXEnvironmentMap *mirror = static_cast<const CFXEnvironmentMap *>(FindEntityByInstanceId(16));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->Mode(), 2);
    EXPECT_FALSE(const_cast<CFXEnvironmentMap *>(mirror)->Materials().Empty());
    EXPECT_FLOAT_EQ(GetPadOutputs().analog[7].threshold, 0.5f);
    EXPECT_EQ(MainWorld, FindResourceById("desert-world", nullptr, nullptr, nullptr));
    ShutdownPadInput();
    StopFramework();
    FreeAllResources();
    EXPECT_EQ(MainWorld, nullptr);
    EXPECT_EQ(MemLiveBlocks, memAtStart);
    std::filesystem::current_path(saved);
}

// Every file of the data, by its path under the folder.
std::map<std::string, std::vector<std::uint8_t>> FolderFiles(const std::string &folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

TEST_F(SampleContentTest, TheGeneratorWritesTheSameBytesOnEveryRun) {
    const std::string first = sampletest::RunFolder("samefirst");
    const std::string second = sampletest::RunFolder("samesecond");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(sample::WriteSampleData(first));
    ASSERT_TRUE(sample::WriteSampleData(second));
    const auto a = FolderFiles(first), b = FolderFiles(second);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size());
    for (const auto &file : a) {
        const auto other = b.find(file.first);
        ASSERT_NE(other, b.end()) << file.first;
        EXPECT_TRUE(file.second == other->second) << file.first << " differs between the runs";
    }
}

} // namespace

namespace {

TEST_F(SampleContentTest, TheGameLevelBringsItsLevelResource) {
    const std::string folder = sampletest::RunFolder("samplecontent-game");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const long memAtStart = MemLiveBlocks;
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/DESERT/DESERT2.dat"));
    const TorvoLevelResource *level =
        static_cast<const TorvoLevelResource *>(FindResourceById("desert-level", nullptr, nullptr, nullptr));
    ASSERT_NE(level, nullptr);
    EXPECT_NE(level->world, nullptr);
    EXPECT_EQ(level->clumpCount, 1);
    ASSERT_NE(level->textures, nullptr);
    for (const char *name : {"sand", "stone", "crate"}) {
        EXPECT_NE(RzTextureDictionaryLookup(level->textures, name), nullptr) << name;
    }
    EXPECT_NE(FindResourceById("desert-objectives", nullptr, nullptr, nullptr), nullptr);
    // The scene's world holds nothing to draw here (the world render's
    // picture covers the whole screen over it), in the box the shell's scene
    // world has, which gives the main camera its far distance.
    RzBspWorld *scene = static_cast<RzBspWorld *>(FindResourceById("desert-world", nullptr, nullptr, nullptr));
    RzBspWorld *shellScene = ReadWorldFile("LEVELS/DESERT/desert.bsp");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(shellScene, nullptr);
    long triangles = 0;
    RzBspWorldEachSector(scene, CountSectorTriangles, &triangles);
    EXPECT_EQ(triangles, 0);
    EXPECT_EQ(std::memcmp(&scene->box, &shellScene->box, sizeof(RzBoundBox)), 0);
    RzBspWorldDelete(shellScene);
    // "UserPreference" gave the hero's 13 actions their pad buttons.
    const std::uint16_t codes[13] = {0x0400, 0, 0x0800, 0x0010, 0x0001, 0x0002, 0x0004,
                                     0x0008, 0x8000, 0x4000, 0x1000, 0x2000, 0x0200};
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(GameOptions.buttonCodes[k], codes[k]) << k;
    }
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
    for (const char *name : {"pc/ovr.png", "pc/corvane.png", "pc/demoend.png", "pc/english text/objectives.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    StopFramework();
    // The level's sound distances, which its unload deletes.
    SoundDeleteLevelSingletons();
    FreeAllResources();
    DeleteLevelTextureDictionaries();
    EXPECT_EQ(MemLiveBlocks, memAtStart);
    std::filesystem::current_path(saved);
}

} // namespace

namespace {

// What a drawn model's faces show: every edge of a face, by the positions
// of its ends, is met by the same edge the other way round in another face
// (a closed model, or one drawn from both sides), and the faces enclose a
// volume of no less than nothing (a closed model wound with its faces out;
// both sides give nothing).
struct FacesSeen {
    int triangles = 0;
    int unmatchedEdges = 0;
    double volume = 0.0;
};

FacesSeen SeeFaces(const RzPolyGeometry *g) {
    FacesSeen seen;
    const RzV3d *p = g->morphTargets[0].positions;
    const auto key = [&](RzUInt16 i) {
        return std::array<long, 3>{std::lround(p[i].x * 1000.0f), std::lround(p[i].y * 1000.0f),
                                   std::lround(p[i].z * 1000.0f)};
    };
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
    for (RzInt32 t = 0; t < g->triangleCount; ++t) {
        const RzUInt16 *v = g->triangles[t].vertex;
        for (int k = 0; k < 3; ++k) {
            ++edges[{key(v[k]), key(v[(k + 1) % 3])}];
            --edges[{key(v[(k + 1) % 3]), key(v[k])}];
        }
        const RzV3d &a = p[v[0]], &b = p[v[1]], &c = p[v[2]];
        seen.volume += (a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x)) /
                       6.0;
        ++seen.triangles;
    }
    for (const auto &edge : edges) {
        seen.unmatchedEdges += edge.second > 0 ? edge.second : 0;
    }
    return seen;
}

RzDrawableAtomic *CollectDrawnAtomic(RzDrawableAtomic *atomic, void *data) {
    if ((atomic->object.object.flags & RZ_ATOMIC_RENDER) != 0 && atomic->geometry != nullptr &&
        atomic->geometry->triangleCount > 0 && atomic->geometry->morphTargets != nullptr) {
        static_cast<std::vector<RzDrawableAtomic *> *>(data)->push_back(atomic);
    }
    return atomic;
}

RzClumpModel *CollectDrawnAtomics(RzClumpModel *clump, void *data) {
    RzClumpModelEachAtomic(clump, CollectDrawnAtomic, data);
    return clump;
}

// The world render culls back faces, so every model the game level's world
// draws must show from wherever it is seen: closed and wound with its
// faces out, or drawn from both sides. The one model seen from one side
// only is the wall the blast lights, which faces the blast over the
// floor's edge.
TEST_F(SampleContentTest, TheGameLevelsModelsAreClosedWithTheirFacesOutOrDrawnFromBothSides) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-faces"));
    std::vector<RzDrawableAtomic *> atomics;
    ASSERT_NE(MainWorld, nullptr);
    RzBspWorldEachClump(MainWorld, CollectDrawnAtomics, &atomics);
    EXPECT_GT(atomics.size(), 20u);
    const RzV3d litWall = {sample::kLitWallAt[0], sample::kLitWallAt[1], sample::kLitWallAt[2]};
    for (RzDrawableAtomic *atomic : atomics) {
        const RzV3d &at = RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic))->pos;
        if (std::fabs(at.x - litWall.x) < 0.01f && std::fabs(at.y - litWall.y) < 0.01f &&
            std::fabs(at.z - litWall.z) < 0.01f) {
            continue;
        }
        const FacesSeen seen = SeeFaces(atomic->geometry);
        SCOPED_TRACE(testing::Message() << "the model of " << seen.triangles << " triangles at " << at.x << ", " << at.y
                                        << ", " << at.z);
        EXPECT_EQ(seen.unmatchedEdges, 0) << "open, or drawn from one side only";
        EXPECT_GE(seen.volume, -1e-3) << "wound with its faces in";
    }
    StopGameLevel();
}

// The game level's breakable has three stages that bullets reach through
// their proxies, and its mounted minigun finds its frames and lets its
// barrels droop while nobody mans it.
TEST_F(SampleContentTest, TheGameLevelsBreakableAndMountedGunAreComplete) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-objects"));
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(3500));
    ASSERT_NE(bustable, nullptr);
    ASSERT_EQ(bustable->Stages().GetCount(), 3u);
    EXPECT_EQ(bustable->Stages().GetCurrentProxies()->proxyCount, 1);
    EXPECT_EQ(bustable->Stages().GetCurrentProxies()->state, 2);
    EXPECT_NE(bustable->GetShrapnel(), nullptr);
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(3508));
    ASSERT_NE(gun, nullptr);
    EXPECT_TRUE(gun->HasDefinition());
    EXPECT_EQ(gun->GetProxies()->state, 2);
    ASSERT_NE(gun->GetBarrelFrame(0), nullptr);
    ASSERT_NE(gun->GetBarrelFrame(1), nullptr);
    EXPECT_NE(gun->GetFireMatrix(), nullptr);
    // Level at first, then drooping to 15° down.
    const RzV3d restAt = RzFrameModellingMatrix(gun->GetBarrelFrame(0))->at;
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    for (int i = 0; i < 300; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(gun->Turret().pitch, -15.0f);
    const RzV3d droopedAt = RzFrameModellingMatrix(gun->GetBarrelFrame(0))->at;
    EXPECT_NEAR(std::fabs(droopedAt.y - restAt.y), std::sin(15.0f * 0.017453292f), 1e-3f);
    StopGameLevel();
}

} // namespace

namespace {

// The game level's enemies carry a gun whose bullets fly from the nearest
// row to the hero's start and hurt the hero; the hero's rifle pushes an
// enemy by a fraction of a unit a frame, so a shot enemy falls where it
// stood; one of them carries grenades.
TEST_F(SampleContentTest, TheGameLevelsEnemiesCanHurtTheHeroAndFallWhereShot) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-enemies"));
    const std::int32_t gun = EnemyRankWeaponType(0);
    float nearest[3];
    sample::SampleEnemyPosition(0, nearest);
    const float distance = std::fabs(nearest[2] - sample::kHeroStart[2]);
    EXPECT_GT(WeaponGetRange(gun), 2.0f * distance);
    EXPECT_GT(WeaponGetHitFalloff(gun, -1.0f), 0.0f);
    const float push = WeaponGetSpeed(sample::kRifleType) * WeaponGetImpulse(sample::kRifleType) / EnemyRankMass(0);
    EXPECT_GT(push, 0.0f);
    EXPECT_LT(push, 1.0f);
    // One enemy carries grenades of two kinds, and has the two of the first
    // kind to throw.
    int grenadiers = 0;
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (EnemyTestAccess::grenadeSets(*e)[0].count == 2 && EnemyTestAccess::grenadeSets(*e)[0].type == 14 &&
            EnemyTestAccess::grenadeSets(*e)[1].count == 1 && EnemyTestAccess::grenadeSets(*e)[1].type == 16) {
            EXPECT_EQ(EnemyTestAccess::grenadeCount(*e), 2);
            ++grenadiers;
        }
    }
    EXPECT_EQ(grenadiers, 1);
    StopGameLevel();
}

} // namespace

namespace {

// The game level's repeating explosion blasts with the grenade, to which its
// "weapons" entity gives damage to objects: the first blast cracks the
// breakable beside it (its sphere's last 14 steps reach the proxies' bounds,
// 3 each, the step that moves it a stage on too: the next stage's proxies,
// switched on by that step, wait for the next one) and the second breaks
// it.
TEST_F(SampleContentTest, TheGameLevelsExplosionDamagesTheBreakableBesideIt) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-combat"));
    auto *explode = static_cast<Explode *>(FindEntityByInstanceId(3802));
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(3500));
    ASSERT_NE(explode, nullptr);
    ASSERT_NE(bustable, nullptr);
    EXPECT_EQ(explode->blastWeaponType, 14);
    EXPECT_FLOAT_EQ(WeaponGetObjectDamage(14), 3.0f);
    EXPECT_FLOAT_EQ(WeaponGetCharacterDamage(14), 0.0f);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            FrameTime = 1.0f / 60;
            SendGameEvent(&runTick, nullptr);
        }
    };
    run(175);  // just before the first blast
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 0u);
    EXPECT_FLOAT_EQ(bustable->GetDamage(), 0.0f);
    run(40);  // the blast and its half second
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 1u);
    EXPECT_FLOAT_EQ(bustable->GetDamage(), 14 * 3.0f);
    run(181);
    EXPECT_EQ(bustable->Stages().GetCurrentIndex(), 2u);
    StopGameLevel();
}

} // namespace

namespace {

using fwtest::EventCounter;

// A point given in the frame's own axes, in the world.
Vector3 InFrame(RzFrame *frame, const Vector3 &local) {
    const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
    return ToVector3(m->right) * local.x + ToVector3(m->up) * local.y + ToVector3(m->at) * local.z +
           ToVector3(m->pos);
}

// A live bullet ray from one point to another.
BulletMessage Ray(const Vector3 &from, const Vector3 &to) {
    BulletMessage ray = {};
    ray.start = from;
    ray.end = to;
    ray.direction = ray.end - ray.start;
    ray.length = ray.direction.Length();
    ray.kind = BULLET_KIND_RAY;
    ray.live = 1;
    return ray;
}

// A level muzzle at the point, firing along the unit direction.
RzAffineMatrix Muzzle(const Vector3 &from, const Vector3 &along) {
    RzAffineMatrix muzzle;
    RzAffineMatrixSetIdentity(&muzzle);
    muzzle.pos = ToRzV3d(from);
    muzzle.at = ToRzV3d(along);
    Vector3 right = {-along.z, 0.0f, along.x};
    right.Normalize();
    muzzle.right = ToRzV3d(right);
    RzAffineMatrixMarkChanged(&muzzle);
    return muzzle;
}

// Bullets grazing the demo minigun's mount are metal hits: each reaches the
// level's metal event once, and some glance off it; the mount's proxies
// leave bullet messages to the gun, which hears every one itself.
TEST_F(SampleContentTest, BulletsGlanceOffTheDemoMinigunAsMetal) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-mountedgun"));
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(3508));
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->GetBarrelFrame(0), nullptr);
    if (!TheBulletManager) {
        ASSERT_NE(BulletManagerCreate(), nullptr);
    }
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;  // the proxies take their place
    SendGameEvent(&runTick, nullptr);
    RzFrame *base = RzFrameParent(RzFrameParent(gun->GetBarrelFrame(0)));
    ASSERT_NE(base, nullptr);
    // The base's drawn side x = −0.6 is a face of the mount's proxy; the
    // shots cross it at a slant of 0.2 to 1, from 6 units before it.
    const Vector3 hitAt = InFrame(base, {-0.6f, 0.5f, 0.3f});
    const Vector3 from = InFrame(base, {-1.8f, 0.5f, -5.7f});
    Vector3 along = hitAt - from;
    along.Normalize();
    const Vector3 outward = InFrame(base, {-1.0f, 0.0f, 0.0f}) - InFrame(base, {0.0f, 0.0f, 0.0f});
    BulletMessage ray = Ray(from, from + along * 10.0f);
    EXPECT_EQ(gun->GetProxies()->TestBulletMessage(&ray), 0) << "the proxies pass no message on";
    EXPECT_FALSE(gun->GetProxies()->AnswerBulletRay(ray, ShotHit()).Hit()) << "nor rays";
    EXPECT_EQ(gun->TestBulletMessage(&ray), 1);
    EXPECT_EQ(gun->AnswerShot(SHOT_QUESTION_BULLET, ray, ShotHit()).target, static_cast<ShootableTarget *>(gun));

    EventCounter metal("MetalHit");
    RzAffineMatrix muzzle = Muzzle(from, along);
    SRandWrapper(7);
    int glanced = 0;
    const int shots = 16;
    for (int i = 0; i < shots; ++i) {
        Bullet *b = FireBullet(&muzzle, nullptr, 600.0f, 3, 1, 0, 0.01f, 6, 0);
        ASSERT_NE(b, nullptr);
        FrameTime = 1.0f / 60;  // 10 units a tick
        SendGameEvent(&runTick, nullptr);
        EXPECT_EQ(metal.count, i + 1) << "shot " << i;
        if (b->flying) {
            ++glanced;
            EXPECT_GT(b->velocity.Dot(outward), 0.0f) << "shot " << i << " flies off the face";
        }
    }
    EXPECT_GT(glanced, 0);
    EXPECT_LT(glanced, shots);
    StopGameLevel();
}

// The bounds of the vertices a clump draws on one of its frames, in that
// frame's axes.
struct LocalBox {
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    RzFrame *frame = nullptr;
    bool offFrame = false;  // an atomic hangs on another frame (left out)
};

RzDrawableAtomic *AddAtomicToBox(RzDrawableAtomic *atomic, void *data) {
    LocalBox *box = static_cast<LocalBox *>(data);
    box->offFrame = box->offFrame || RzDrawableAtomicFrame(atomic) != box->frame;
    const RzPolyGeometry *geometry = atomic->geometry;
    if (RzDrawableAtomicFrame(atomic) != box->frame || !geometry || !geometry->morphTargets ||
        !geometry->morphTargets[0].positions) {
        return atomic;
    }
    for (RzInt32 i = 0; i < geometry->vertexCount; ++i) {
        const RzV3d &p = geometry->morphTargets[0].positions[i];
        const float at[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            box->low[k] = std::min(box->low[k], at[k]);
            box->high[k] = std::max(box->high[k], at[k]);
        }
    }
    return atomic;
}

// The faces of a box on the floor that a player can see: its four sides and
// its top.
struct BoxFace {
    const char *name;
    int axis;  // 0 x, 1 y, 2 z, in the box's frame's axes
    float side;
};
const BoxFace kSeenFaces[] = {
    {"left", 0, -1.0f}, {"right", 0, 1.0f}, {"front", 2, -1.0f}, {"back", 2, 1.0f}, {"top", 1, 1.0f}};

// Bullet rays at 5 × 5 points spread over a face of the box, each from
// `before` in front of the face to as far behind it: how many do not hit
// the target on the face at that point (the first such in *firstMissed).
int RaysMissingTheFace(const LocalBox &box, const BoxFace &face, float before, const ShootableTarget *target,
                       Vector3 *firstMissed) {
    const float spread[] = {0.05f, 0.275f, 0.5f, 0.725f, 0.95f};
    int missed = 0;
    const int u = (face.axis + 1) % 3, v = (face.axis + 2) % 3;
    for (float a : spread) {
        for (float b : spread) {
            float local[3], start[3];
            local[face.axis] = face.side > 0.0f ? box.high[face.axis] : box.low[face.axis];
            local[u] = box.low[u] + a * (box.high[u] - box.low[u]);
            local[v] = box.low[v] + b * (box.high[v] - box.low[v]);
            std::copy(local, local + 3, start);
            start[face.axis] += face.side * before;
            const Vector3 at = InFrame(box.frame, {local[0], local[1], local[2]});
            const Vector3 from = InFrame(box.frame, {start[0], start[1], start[2]});
            const ShotHit hit = AskShot(SHOT_QUESTION_BULLET, Ray(from, at * 2.0f - from), ShotHit());
            if (hit.target != target || (hit.point - at).Length() > 0.01f) {
                *firstMissed = missed++ == 0 ? at : *firstMissed;
            }
        }
    }
    return missed;
}

// The box of what `clump` draws on `frame`.
LocalBox BoxOnFrame(RzClumpModel *clump, RzFrame *frame) {
    LocalBox box;
    box.frame = frame;
    RzClumpModelEachAtomic(clump, AddAtomicToBox, &box);
    return box;
}

// Rays over every seen face of the box (RaysMissingTheFace) all hit the
// target there; `label`, when given, leads each failure.
void ExpectShotWhereDrawn(const LocalBox &box, float before, const ShootableTarget *target,
                          const std::string &label) {
    for (const BoxFace &face : kSeenFaces) {
        Vector3 firstMissed = {0.0f, 0.0f, 0.0f};
        const int missed = RaysMissingTheFace(box, face, before, target, &firstMissed);
        EXPECT_EQ(missed, 0) << (label.empty() ? "" : label + ", ") << face.name << " face: " << missed
                             << " of 25 points not hit there, the first at (" << firstMissed.x << ", "
                             << firstMissed.y << ", " << firstMissed.z << ")";
    }
}

// Bullets meet the game level's breakable where it is drawn, at every
// stage: rays at points spread over each face a player can see, each from
// half a unit before the face to half a unit behind it, hit the breakable
// on the face at that point.
TEST_F(SampleContentTest, BulletsMeetTheBreakableWhereItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-breakablehits"));
    auto *bustable = static_cast<Bustable *>(FindEntityByInstanceId(3500));
    ASSERT_NE(bustable, nullptr);
    ASSERT_EQ(bustable->Stages().GetCount(), 3u);
    for (unsigned stage = 0; stage < 3; ++stage) {
        if (stage > 0) {  // a third of the maximum and a little more: the next stage
            const Vector3 up = {0.0f, 1.0f, 0.0f};
            bustable->ApplyDamage(up, Vector3{0.0f, 0.0f, 0.0f}, up, bustable->GetMaximumDamage() * 0.34f);
        }
        ASSERT_EQ(bustable->Stages().GetCurrentIndex(), stage);
        RzClumpModel *clump = bustable->Stages().GetCurrentClump();
        ASSERT_NE(RzClumpModelFrame(clump), nullptr);
        const LocalBox box = BoxOnFrame(clump, RzClumpModelFrame(clump));
        ASSERT_FALSE(box.offFrame);
        ASSERT_LT(box.low[0], box.high[0]);
        ExpectShotWhereDrawn(box, 0.5f, bustable, "stage " + std::to_string(stage));
    }
    StopGameLevel();
}

// The pop-up target, risen, is shot where it is drawn: rays at points
// spread over the faces a player sees hit it there. The repeating
// explosion beside it reaches it but leaves it standing; a rifle bullet at
// its front sends it down: it sinks to its base and switches off, and a
// shot where it stands then passes. Its next round stands it up again.
TEST_F(SampleContentTest, ThePopUpTargetIsShotDownWhereItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-targethits"));
    auto *target = static_cast<Target *>(FindEntityByInstanceId(3501));
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsActive());
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;
    for (int i = 0; i < 240; ++i) {  // it rises 5 units in 2 s; the explosion goes off at 3 s
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_GT(target->GetDamage(), 0.0f) << "the explosion's blast reached it";
    EXPECT_FALSE(target->IsSinking()) << "a blast does not send it down";
    ASSERT_EQ(target->GetOffset(), 5.0f);
    RzClumpModel *clump = target->Stages().GetCurrentClump();
    ASSERT_NE(RzClumpModelFrame(clump), nullptr);
    const LocalBox box = BoxOnFrame(clump, RzClumpModelFrame(clump));
    ASSERT_FALSE(box.offFrame);
    ASSERT_LT(box.low[0], box.high[0]);
    ExpectShotWhereDrawn(box, 0.5f, target, "");

    const Vector3 front = InFrame(box.frame, {0.0f, 0.0f, box.low[2]});
    const Vector3 from = InFrame(box.frame, {0.0f, 0.0f, box.low[2] - 5.0f});
    Vector3 along = front - from;
    along.Normalize();
    RzAffineMatrix muzzle = Muzzle(from, along);
    ASSERT_NE(FireBullet(&muzzle, nullptr, 600.0f, sample::kRifleType, 0, 0, 0.01f, 0, 0), nullptr);
    SendGameEvent(&runTick, nullptr);
    EXPECT_TRUE(target->IsSinking()) << "the hit sends it down";
    EXPECT_EQ(target->GetDirection(), -1.0f);
    for (int i = 0; i < 150 && target->IsActive(); ++i) {
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_FALSE(target->IsActive()) << "down at its base it switches off";
    EXPECT_EQ(target->GetOffset(), 0.0f);
    EXPECT_EQ(RzClumpModelOwningWorld(target->Stages().GetCurrentClump()), nullptr);
    const BulletMessage ray = Ray(InFrame(box.frame, {0.0f, 0.0f, box.low[2] - 0.5f}),
                                  InFrame(box.frame, {0.0f, 0.0f, box.high[2] + 0.5f}));
    EXPECT_NE(AskShot(SHOT_QUESTION_BULLET, ray, ShotHit()).target, static_cast<ShootableTarget *>(target));
    for (int i = 0; i < 300 && !target->IsActive(); ++i) {  // a round is some 4 s
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_TRUE(target->IsActive()) << "it stands up again";
    EXPECT_EQ(target->GetDirection(), 1.0f);
    StopGameLevel();
}

// Bullets meet the demo minigun's mount where it is drawn: rays at points
// spread over the seen faces of its base and of its turret top, from a
// quarter unit before each face (under the turret top, for the base's top),
// hit the gun there; rays through points beside what is drawn that the
// mount's first proxy, a tetrahedron reaching 5 units along the base's
// axes, held miss it.
TEST_F(SampleContentTest, BulletsMeetTheDemoMinigunsMountWhereItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-mounthits"));
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(3508));
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->GetBarrelFrame(0), nullptr);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;  // the proxies take their place
    SendGameEvent(&runTick, nullptr);
    RzFrame *top = RzFrameParent(gun->GetBarrelFrame(0));
    RzFrame *base = RzFrameParent(top);
    ASSERT_NE(base, nullptr);
    for (RzFrame *frame : {base, top}) {
        const LocalBox box = BoxOnFrame(gun->GetProxies()->clump, frame);
        ASSERT_LT(box.low[0], box.high[0]);
        ExpectShotWhereDrawn(box, 0.25f, gun, frame == base ? "base" : "turret top");
    }
    const struct {
        const char *where;
        Vector3 from, to;  // in the base's axes
    } beside[] = {
        {"right of the base", {2.0f, 0.5f, -2.0f}, {2.0f, 0.5f, 2.0f}},
        {"behind the base", {-2.0f, 0.5f, 2.0f}, {2.0f, 0.5f, 2.0f}},
        {"over the turret top", {-2.0f, 2.5f, -0.8f}, {2.0f, 2.5f, -0.8f}},
    };
    for (const auto &b : beside) {
        const BulletMessage ray = Ray(InFrame(base, b.from), InFrame(base, b.to));
        EXPECT_NE(AskShot(SHOT_QUESTION_BULLET, ray, ShotHit()).target, static_cast<ShootableTarget *>(gun)) << b.where;
    }
    StopGameLevel();
}

// Bullets meet the game level's other mounted guns (one model) where they
// are drawn: rays at points spread over the seen faces of each gun's base,
// from a quarter unit before each face, hit that gun there.
TEST_F(SampleContentTest, BulletsMeetTheMountedGunsWhereTheyAreDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-gunhits"));
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;  // the proxies take their place
    SendGameEvent(&runTick, nullptr);
    const struct {
        const char *name;
        std::int32_t id;
    } guns[] = {{"the minigun beside the start", 3956},
                {"the cannon beside the start", 3957},
                {"the wide-turning minigun", 5800},
                {"the outpost's minigun", 6300 + sample::OUTPOST_GUN}};
    for (const auto &g : guns) {
        auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(g.id));
        ASSERT_NE(gun, nullptr) << g.name;
        const LocalBox box = BoxOnFrame(gun->GetProxies()->clump, RzClumpModelFrame(gun->GetProxies()->clump));
        ASSERT_LT(box.low[0], box.high[0]) << g.name;
        ExpectShotWhereDrawn(box, 0.25f, gun, g.name);
    }
    StopGameLevel();
}

// The hero's mounting turns the demo minigun to its heading within ±60°,
// the nearer limit beyond them; aiming at a point turns the turret and
// tilts the barrel until its muzzle line passes through the point.
TEST_F(SampleContentTest, TheDemoMinigunTurnsToAHeadingAndAimsAtAPoint) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-mountedaim"));
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(3508));
    ASSERT_NE(gun, nullptr);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;
    SendGameEvent(&runTick, nullptr);
    CCommandHandler hero;
    ASSERT_TRUE(gun->Grab(&hero, false));
    const float d = 0.017453292f;
    const float base = gun->Turret().baseYaw;
    const struct {
        float heading;  // degrees from the base yaw
        float yaw;
    } rows[] = {{30.0f, 30.0f}, {-45.0f, -45.0f}, {100.0f, 60.0f}, {-170.0f, -60.0f}, {170.0f, 60.0f}};
    for (const auto &r : rows) {
        float change = 0.0f, yaw = 0.0f, pitch = 0.0f;
        gun->SetAimAngles((base + 10.0f) * d, 5.0f * d, &change, &yaw, &pitch);
        gun->SetYaw((base + r.heading) * d);
        EXPECT_NEAR(gun->Turret().yaw, r.yaw, 1e-3f) << r.heading;
        EXPECT_FLOAT_EQ(gun->Turret().previousYaw, gun->Turret().yaw) << r.heading;
        EXPECT_EQ(gun->Turret().pitch, 0.0f) << r.heading;
    }
    gun->SetYaw(base * d);
    // A point 20 from the turret top, 25° to one side and 3 below.
    const Vector3 top = ToVector3(RzFrameWorldMatrix(RzFrameParent(gun->GetBarrelFrame(0)))->pos);
    const float side = (base + 25.0f) * d;
    const Vector3 target = top + Vector3{20.0f * std::sin(side), -3.0f, 20.0f * std::cos(side)};
    const float heading = gun->AimAt(target);
    EXPECT_NEAR(WrapAngle(heading - side), 0.0f, 1e-3f);
    const RzAffineMatrix *fire = gun->GetFireMatrix();
    ASSERT_NE(fire, nullptr);
    // The muzzle, beside the turret's axis, passes the point at its height.
    const Vector3 p = ToVector3(fire->pos);
    const Vector3 at = ToVector3(fire->at);
    const float flat = std::sqrt(at.x * at.x + at.z * at.z);
    const float reach = std::sqrt((target.x - p.x) * (target.x - p.x) + (target.z - p.z) * (target.z - p.z));
    ASSERT_GT(flat, 0.0f);
    EXPECT_NEAR(p.y + at.y * reach / flat, target.y, 0.05f) << "the muzzle line passes the point";
    EXPECT_GT((target - p).Dot(at), 0.0f);
    EXPECT_EQ(gun->Turret().yaw, 0.0f) << "aiming for show keeps the yaw";
    StopGameLevel();
}

// The course's dirt raises dust under the hero's steps: the surface list
// gives dirt a step effect and a step's "FootStepParticles" puffs the
// emitter's motes at the foot.
TEST_F(SampleContentTest, TheGameLevelsDirtRaisesDustUnderSteps) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-steps"));
    EXPECT_EQ(SurfaceList::GetStepEffect(SurfaceList::TypeFromKey(CCrc32Table::Instance().HashString("dirt", 0))), 1);
    auto *dust = static_cast<BasicEmitter *>(FindEntityByInstanceId(sample::kStepDustId + 1));
    ASSERT_NE(dust, nullptr);
    ParticleSystemLevelReset();  // the pool (the game's start hook fills it)
    const std::int32_t freeBefore = ParticleFreeCount();
    float step[6] = {5.0f, sample::kCourseGround, sample::kHeroStart[2] + 10.0f, 0.0f, 1.0f, 0.0f};
    std::uint32_t stepEvent = 0;
    GameEventIdFromName(&stepEvent, "FootStepParticles");
    SendGameEvent(&stepEvent, step);
    EXPECT_EQ(freeBefore - ParticleFreeCount(), 8);
    EXPECT_EQ(dust->Matrix().pos.x, step[0]);
    EXPECT_EQ(dust->Matrix().pos.z, step[2]);
    StopGameLevel();
}

} // namespace

namespace {

// The shell carries the title menu and the game level the pause menu: each
// widget reads its script into the pages the menus act on.
TEST_F(SampleContentTest, TheShellHasTheTitleMenuAndTheGameLevelThePauseMenu) {
    const std::string folder = sampletest::RunFolder("samplecontent-menus");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const char *name : {"HBarBlkBkg.png", "sglowwd.png", "menurow.png", "audio/XBOX_Soundbank.rzs"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    const auto tags = [](const MenuPage &page) {
        std::vector<int> out;
        for (int i = 0; i < page.count; ++i) {
            out.push_back(page.items[i].tag);
        }
        return out;
    };
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/SHELL.dat"));
    EXPECT_EQ(MenuManagerCount(), 1);
    EXPECT_NE(MemCardInstance(), nullptr);
    EXPECT_NE(FindEntityByInstanceId(21), nullptr);  // UserPreference
    const HudMenu *title = dynamic_cast<const HudMenu *>(FindEntityByInstanceId(70 + sample::SAMPLE_MENU_WIDGET));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->InGame());
    EXPECT_EQ(title->Page(0).menuId, 3u);
    EXPECT_EQ(tags(title->Page(0)), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(title->Page(1).menuId, 2u);
    EXPECT_EQ(title->Page(2).menuId, 4u);  // what EXIT opens
    EXPECT_EQ(title->Page(7).menuId, 11u);
    EXPECT_EQ(tags(title->Page(7)), (std::vector<int>{0, 32}));
    StopFramework();
    FreeAllResources();
    DeleteLevelTextureDictionaries();

    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/DESERT/DESERT2.dat"));
    const HudMenu *pause = dynamic_cast<const HudMenu *>(FindEntityByInstanceId(4400 + sample::SAMPLE_MENU_WIDGET));
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->InGame());
    ASSERT_EQ(pause->PageCount(), 6);
    const std::uint32_t ids[6] = {0, 5, 6, 7, 8, 9};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(pause->Page(p).menuId, ids[p]) << p;
        EXPECT_GT(pause->Page(p).count, 0) << p;
    }
    const std::vector<int> main = tags(pause->Page(0));
    ASSERT_GE(main.size(), 2u);
    EXPECT_EQ(main[0], 1);
    EXPECT_EQ(main[1], 21);
    EXPECT_EQ(tags(pause->Page(3)), (std::vector<int>{7, 8, 25}));
    EXPECT_EQ(pause->Page(3).items[0].type, MENU_ITEM_SLIDER);
    GameOptions = GameOptionsDefaults = GameOptionsBuiltIn;
    StopFramework();
    FreeAllResources();
    DeleteLevelTextureDictionaries();
    std::filesystem::current_path(saved);
}

} // namespace

// The movies: the sample movie opens with the project's codec library, the refused
// file does not, and the first two logo levels each bring their "ShowMovie".
namespace {

TEST_F(SampleContentTest, TheLogoLevelsPlayTheSampleMovies) {
    const std::string folder = sampletest::RunFolder("samplemovies");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    HBINK movie = BinkOpen("movies/sample.bik", 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Width, sample::kSampleMovieWidth);
    EXPECT_EQ(movie->Height, sample::kSampleMovieHeight);
    EXPECT_EQ(movie->Frames, sample::kSampleMovieFrames);
    BinkClose(movie);
    EXPECT_TRUE(std::filesystem::exists("movies/refused.bik"));
    EXPECT_EQ(BinkOpen("movies/refused.bik", 0), nullptr);
    EXPECT_EQ(CEntityFactory::Find("ShowMovie"), ShowMovieCreate);  // the real class, not a placeholder
    const long memAtStart = MemLiveBlocks;
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    for (const char *level : {"LEVELS/LOGO.dat", "LEVELS/LOGO1.dat"}) {
        ASSERT_TRUE(ReadLevelFile(level)) << level;
        EXPECT_NE(FindEntityByInstanceId(70), nullptr) << level;  // the camera
        EXPECT_NE(FindEntityByInstanceId(71), nullptr) << level;  // the movie
        DeleteHandlersOfMessage(MsgFindEventHandler);
        DeleteAllEntities();
    }
    StopFramework();
    FreeAllResources();
    EXPECT_EQ(MemLiveBlocks, memAtStart);
    std::filesystem::current_path(saved);
}

// The engine-logo level brings the black cover its pictures fade in under
// and the last boot level the maker's logo, each as its own class with the
// level's settings (their pictures are written beside the levels; the Wine
// check of the HUD sees them drawn).
TEST_F(SampleContentTest, TheLogoLevelsBringTheCoverAndTheMakersLogo) {
    const std::string folder = sampletest::RunFolder("samplecontent-logo");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(sample::WriteSampleData(folder));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const char *name : {"makerlogo.png", "logocover.png"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    ASSERT_TRUE(StartFramework());
    EnableTick(false);
    ASSERT_TRUE(ReadLevelFile("LEVELS/RZLOGO.dat"));
    const HudInfo *cover = dynamic_cast<const HudInfo *>(FindEntityByInstanceId(62));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->Duration(), sample::kLogoCoverSeconds);
    EXPECT_NE(FindEntityByInstanceId(61), nullptr);  // the picture's icon
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    ASSERT_TRUE(ReadLevelFile("LEVELS/RZLOGO1.dat"));
    const TorvoLogo *logo = dynamic_cast<const TorvoLogo *>(FindEntityByInstanceId(61));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Mode(), TORVO_LOGO_FADE_IN);
    EXPECT_NE(FindEntityByInstanceId(60), nullptr);  // the camera it draws in
    EXPECT_NE(dynamic_cast<const HudInfo *>(FindEntityByInstanceId(62)), nullptr);  // the cover under it
    StopFramework();
    FreeAllResources();
    DeleteLevelTextureDictionaries();
    std::filesystem::current_path(saved);
}

} // namespace

namespace {

// The hero as the gunship sees him, held at the feet given: the level read
// here has no floor under the hero, who falls from his start and, killed
// by the fall, falls on while he dies; the hero services' test view keeps
// the position he publishes where the test puts him.
class HeroHeldAt {
public:
    explicit HeroHeldAt(const Vector3 &feet) { Move(feet); }
    ~HeroHeldAt() { HeroSetTestView(nullptr); }
    void Move(const Vector3 &feet) {
        const Vector3 chest = TheHero ? feet + (TheHero->TargetPoint(0) - TheHero->Position()) : feet;
        view_ = {chest, chest + Vector3{0.0f, 0.0f, 1.0f}};
        HeroSetTestView(&view_);
    }

private:
    HeroTestView view_ = {};
};

// The game level's gunship hovers on its loop with both gun pods; switched
// on, it fires at the hero at the course's start, only within its window.
TEST_F(SampleContentTest, TheGameLevelsHelicopterFiresAtTheHeroInItsWindow) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-helicopter"));
    auto *h = static_cast<helicopter *>(FindEntityByInstanceId(5600));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->GetSlotController(0), nullptr) << "its hover clip";
    PublishHeroPosition({sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]});
    HeroHeldAt held({sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]});
    std::uint32_t runTick = 0, on = 0;
    GameEventIdFromName(&runTick, "RunTick");
    for (int i = 0; i < 60; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(h->GetShotsFired(), 0) << "off until its event";
    SendGameEvent(GameEventIdFromName(&on, "HelicopterGunOn"), nullptr);
    bool bothMuzzles[2] = {false, false};
    for (int i = 0; i < 300; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
        if (h->GetLastShot().muzzle >= 0) {
            bothMuzzles[h->GetLastShot().muzzle] = true;
        }
    }
    EXPECT_GE(h->GetShotsFired(), 8);
    EXPECT_TRUE(bothMuzzles[0] && bothMuzzles[1]);
    StopGameLevel();
}

// The game level written without its enemies reads without any: no rank,
// boss or rope enemy among the enemies and no gunship, while the rest of the
// level (the breakable, the explosion, the mounted gun, the pause menu)
// stands as always.
TEST_F(SampleContentTest, TheGameLevelWithoutEnemiesHoldsNoneAndAllTheRest) {
    sample::SampleOptions options;
    options.enemies = false;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-noenemies", options));
    EXPECT_EQ(TheEnemies.firstEnemy, nullptr);
    EXPECT_EQ(FindEntityByInstanceId(5600), nullptr) << "the gunship";
    for (const std::int32_t id : {3500, 3802, 5800, 4400 + static_cast<int>(sample::SAMPLE_MENU_WIDGET)}) {
        EXPECT_NE(FindEntityByInstanceId(id), nullptr) << id;
    }
    StopGameLevel();
}

// Where the tests of the level's boxes put the hero: a box's test point is
// the hero's feet in x and z and its chest in y.
Vector3 boxHero;
int BoxHeroPoint(float point[3], int *crouching) {
    point[0] = boxHero.x;
    point[1] = boxHero.y + 10.0f;
    point[2] = boxHero.z;
    *crouching = 0;
    return 1;
}

// The hero walking into the course's gun zone switches the gunship's gun
// on: from each corner of the box the gun reaches him; walking out of it
// switches the gun off again.
TEST_F(SampleContentTest, TheGunshipFiresWhileTheHeroIsInItsZone) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-gunzone"));
    auto *h = static_cast<helicopter *>(FindEntityByInstanceId(5600));
    ASSERT_NE(h, nullptr);
    int (*const heroPoint)(float[3], int *) = BoxTriggerHeroPoint;
    BoxTriggerHeroPoint = BoxHeroPoint;
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    HeroHeldAt held({sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]});
    // The shots of four seconds (one whole firing window of the hover loop)
    // after the tick on which the box saw the hero come or go.
    auto runFourSeconds = [&](const Vector3 &at) {
        boxHero = at;
        PublishHeroPosition(at);
        held.Move(at);
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
        const int before = h->GetShotsFired();
        for (int i = 0; i < 240; ++i) {
            FrameTime = 1.0f / 60;
            SendGameEvent(&runTick, nullptr);
        }
        return h->GetShotsFired() - before;
    };
    const Vector3 start = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    EXPECT_EQ(runFourSeconds(start), 0) << "off before the hero comes";
    const float *c = sample::kHelicopterZoneCentre;
    const float *half = sample::kHelicopterZoneHalf;
    const struct {
        float x, z;  // the corner's side: −1 low, +1 high
    } corners[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto &corner : corners) {
        const Vector3 at = {c[0] + corner.x * (half[0] - 0.5f), sample::kCourseGround, c[2] + corner.z * (half[2] - 0.5f)};
        EXPECT_GE(runFourSeconds(at), 4) << "the hero at x " << at.x << ", z " << at.z;
    }
    EXPECT_EQ(runFourSeconds(start), 0) << "off once the hero left";
    BoxTriggerHeroPoint = heroPoint;
    StopGameLevel();
}

} // namespace

namespace {

// The game level's rope enemy sleeps without a body until the hero walks
// onto the back of the boss's floor; then it takes hold near the top of its rope, slides down it, drops to the
// boss floor's ground and ends on guard, its rope behaviour's next one.
TEST_F(SampleContentTest, TheGameLevelsRopeEnemySlidesDownItsRope) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-rope"));
    // The enemies' scripts run as tasks, which the game's start makes.
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    auto *rope = static_cast<FysxRope *>(FindEntityByInstanceId(5200 + sample::ROPE_ENEMY_ROPE));
    auto *enemy = static_cast<Cenemy1 *>(FindEntityByInstanceId(5200 + sample::ROPE_ENEMY_ENEMY));
    ASSERT_NE(rope, nullptr);
    ASSERT_NE(enemy, nullptr);
    std::uint32_t runTick = 0, guard = 0;
    GameEventIdFromName(&runTick, "RunTick");
    GameEventIdFromName(&guard, "_enemyGuard");
    EXPECT_EQ(rope->NextBehaviourId(), guard);
    EXPECT_EQ(rope->SlideTarget(), 1.0f);
    const Vector3 anchor = {sample::kRopeEnemyAnchor[0], sample::kRopeEnemyAnchor[1], sample::kRopeEnemyAnchor[2]};
    // Its length came before its segment count: 8 equal segments along the
    // whole length, hanging straight down from the anchor.
    ASSERT_EQ(rope->Body().ParticleCount(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(rope->Body().Particle(i).y, anchor.y - static_cast<float>(i) * sample::kRopeEnemyRopeLength / 8.0f,
                    1e-3f)
            << i;
    }
    for (int i = 0; i < 30; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(enemy->state, ENEMY_STATE_INACTIVE);
    EXPECT_EQ(enemy->BodySlot(), nullptr);
    // The hero's tick hands the shared bodies to the enemies that need them
    // most, ranked by the view; the host draws no view, so the course's
    // enemies leave the level to the rope's. The hero on the floor in front
    // of the rope: its trigger box wakes the enemy.
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e != enemy && !e->HasPrivateBody()) {
            e->Retire();
            e->Remove();
        }
    }
    const Vector3 near = anchor + Vector3{-40.0f, -70.0f, 0.0f};
    float highest = -1e9f, lowest = 1e9f;
    bool rode = false;
    for (int i = 0; i < 400 && !(rode && EnemyTestAccess::rope(*enemy) == nullptr); ++i) {
        FrameTime = 1.0f / 60;
        PublishHeroPosition(near);
        SendGameEvent(&runTick, nullptr);
        if (EnemyTestAccess::rope(*enemy) == rope) {
            rode = true;
            highest = std::fmax(highest, enemy->position.y);
            lowest = std::fmin(lowest, enemy->position.y);
            EXPECT_LT(std::fabs(enemy->position.x - anchor.x), 5.0f);
            EXPECT_LT(std::fabs(enemy->position.z - anchor.z), 5.0f);
        }
    }
    EXPECT_TRUE(rode) << "the enemy never took hold of its rope";
    EXPECT_NEAR(highest, anchor.y - 0.11f * sample::kRopeEnemyRopeLength - 9.0f, 1.0f);
    // It lets go a few units over the ground, within a short drop of it (the
    // host's level answers no ground queries: the landing is the Wine
    // check's).
    EXPECT_EQ(EnemyTestAccess::rope(*enemy), nullptr);
    EXPECT_LT(lowest, sample::kCourseGround + 6.0f);
    EXPECT_GT(lowest, sample::kCourseGround);
    for (int i = 0; i < 10; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(enemy->currentBehaviourId, guard);
    StopGameLevel();
    TaskResetFreeList();
}

} // namespace

namespace {

std::uint32_t NameId(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

// Whether a behaviour of the level answers a search for the id.
bool BehaviourAnswers(std::uint32_t id) {
    AiLookup lookup;
    SendGameEvent(&id, &lookup);
    return lookup.answer != nullptr;
}

Cenemy1 *OutpostEnemy(sample::OutpostEntity which) {
    return static_cast<Cenemy1 *>(FindEntityByInstanceId(6300 + which));
}

const sample::OutpostEntity kOutpostEnemies[] = {sample::OUTPOST_GUNNER, sample::OUTPOST_GRENADIER,
                                                 sample::OUTPOST_BASHER, sample::OUTPOST_VAULTER,
                                                 sample::OUTPOST_PET,    sample::OUTPOST_SLEEPER,
                                                 sample::OUTPOST_TALKER, sample::OUTPOST_SIGNALLER};

// The outpost's names meet: every behaviour its enemies start with or their
// strategies ask for is in the level, each strategy they name is found, the
// gunner's query finds the outpost's gun with the gunner on its seat, and
// the outpost's ranks differ in looks while keeping the course's fighting
// values.
TEST_F(SampleContentTest, TheOutpostsEnemiesFindTheirBehavioursStrategiesAndGun) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-outpost-names"));
    // The gun places its seat on its first tick.
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;
    SendGameEvent(&runTick, nullptr);
    // A strategy of that id is in the level and every behaviour it asks
    // for answers.
    auto strategyComplete = [](std::uint32_t id) {
        AiLookup lookup(AI_LOOKUP_STRATEGY);
        SendGameEvent(&id, &lookup);
        if (lookup.foundStrategy == nullptr) {
            return false;
        }
        for (std::uint32_t asked : lookup.foundStrategy->behaviourId) {
            if (asked != 0 && !BehaviourAnswers(asked)) {
                return false;
            }
        }
        return true;
    };
    for (sample::OutpostEntity which : kOutpostEnemies) {
        Cenemy1 *enemy = OutpostEnemy(which);
        ASSERT_NE(enemy, nullptr) << which;
        EXPECT_EQ(enemy->state, ENEMY_STATE_INACTIVE) << which << " sleeps until the hero comes";
        EXPECT_TRUE(BehaviourAnswers(EnemyTestAccess::initialBehaviourId(*enemy))) << which;
        EXPECT_TRUE(EnemyTestAccess::strategyId(*enemy) == 0 || strategyComplete(EnemyTestAccess::strategyId(*enemy)))
            << which;
    }
    // The strategy the grenadier changes to on sighting the hero.
    EXPECT_TRUE(strategyComplete(NameId("_outpostFight")));
    Cenemy1 *gunner = OutpostEnemy(sample::OUTPOST_GUNNER);
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(6300 + sample::OUTPOST_GUN));
    ASSERT_NE(gun, nullptr);
    StationaryWeaponQuery query = {gunner, gunner->position, 1e20f, nullptr};
    std::uint32_t gunName = NameId(sample::kOutpostGunName);
    SendGameEvent(&gunName, &query);
    EXPECT_EQ(query.best, gun);
    const Vector3 seat = gun->GetSeatPosition();
    const float dx = seat.x - gunner->position.x, dz = seat.z - gunner->position.z;
    EXPECT_LT(dx * dx + dz * dz, 3.3f * 3.3f) << "the gunner takes the gun where it stands";
    // The outpost's three ranks look apart and fight as the course's do
    // (the rest comes from the course's ranking); each of its enemies wears
    // one of them, and the course's ranks 0 to 3 are the course's: the
    // scoped rifle and the hat variant of their number less one.
    for (int k = 0; k < 3; ++k) {
        const int rank = sample::kOutpostFirstRank + k;
        EXPECT_EQ(EnemyRankOutfit(rank)[0], k + 1);
        EXPECT_EQ(EnemyRankOutfit(rank)[1], k + 1);
        EXPECT_EQ(EnemyRankMass(rank), sample::kSampleEnemyMass);
        EXPECT_EQ(EnemyRankToughness(rank), EnemyRankToughness(0));
        EXPECT_FALSE(EnemyRankIsFast(rank));
    }
    EXPECT_NE(EnemyRankOutfit(sample::kOutpostFirstRank)[2], EnemyRankOutfit(sample::kOutpostFirstRank + 1)[2]);
    EXPECT_EQ(EnemyRankWeaponType(sample::kOutpostGunnerRank), sample::kRifleType);
    for (sample::OutpostEntity which : kOutpostEnemies) {
        const std::int32_t rank = OutpostEnemy(which)->Rank();
        EXPECT_TRUE(rank >= sample::kOutpostFirstRank && rank < sample::kOutpostFirstRank + 3) << which;
    }
    for (int rank = 0; rank < 4; ++rank) {
        EXPECT_NE(EnemyRankWeaponType(rank), sample::kRifleType) << rank;
        EXPECT_EQ(EnemyRankOutfit(rank)[2], rank - 1) << rank;
    }
    StopGameLevel();
}

// The hero walking into the outpost's wake box wakes its enemies: the
// gunner takes the mounted gun, the basher moves to its new cover group,
// the sleeper is switched off by its first behaviour and the removal box
// takes an enemy that stands in it. Walking on into the alarm box puts the
// sleeper on guard through its strategy's event.
TEST_F(SampleContentTest, TheOutpostWakesAsTheHeroComesAndItsAlarmRaisesTheSleeper) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-outpost"));
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    int (*const heroPoint)(float[3], int *) = BoxTriggerHeroPoint;
    BoxTriggerHeroPoint = BoxHeroPoint;
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    // The host draws no view to rank the enemies for the shared bodies: the
    // course's enemies leave the level to the outpost's.
    std::vector<Cenemy1 *> outpost;
    for (sample::OutpostEntity which : kOutpostEnemies) {
        outpost.push_back(OutpostEnemy(which));
        ASSERT_NE(outpost.back(), nullptr);
    }
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (std::find(outpost.begin(), outpost.end(), e) == outpost.end() && !e->HasPrivateBody()) {
            e->Retire();
            e->Remove();
        }
    }
    Cenemy1 *gunner = OutpostEnemy(sample::OUTPOST_GUNNER);
    Cenemy1 *basher = OutpostEnemy(sample::OUTPOST_BASHER);
    Cenemy1 *sleeper = OutpostEnemy(sample::OUTPOST_SLEEPER);
    Cenemy1 *pet = OutpostEnemy(sample::OUTPOST_PET);
    CWeapon *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(6300 + sample::OUTPOST_GUN));
    // A second with the hero at his start: the outpost sleeps on.
    boxHero = {sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]};
    PublishHeroPosition(boxHero);
    HeroHeldAt held(boxHero);
    for (int i = 0; i < 60; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    for (Cenemy1 *e : outpost) {
        EXPECT_EQ(e->state, ENEMY_STATE_INACTIVE);
    }
    const float *wake = sample::kOutpostWakeCentre;
    boxHero = {wake[0], sample::kCourseGround, wake[2]};
    PublishHeroPosition(boxHero);
    held.Move(boxHero);
    int frame = 0;
    for (; frame < 600 && EnemyTestAccess::weapon(*gunner) != gun; ++frame) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(EnemyTestAccess::weapon(*gunner), gun) << "the gunner did not take the gun in " << frame << " frames";
    EXPECT_EQ(basher->coverGroupId, NameId(sample::kOutpostRegroupGroup));
    // The sleeper spots the hero and is switched off. Whether its senses
    // saw him by now depends on the random sequence the earlier cases
    // left: the sighting is given where it has not happened yet.
    const std::uint32_t suspend = NameId("_outpostSuspend");
    if (sleeper->currentBehaviourId != suspend) {
        sleeper->ReactToStimulus(ENEMY_STIMULUS_HERO_SPOTTED, nullptr);
    }
    for (int i = 0; i < 10 && sleeper->currentBehaviourId != suspend; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(sleeper->currentBehaviourId, suspend);
    EXPECT_EQ(sleeper->state, ENEMY_STATE_INACTIVE);
    // An enemy standing in the removal box goes.
    EXPECT_EQ(pet->state, ENEMY_STATE_ACTIVE);
    const float *box = sample::kOutpostRemovalCentre;
    pet->position = {box[0], sample::kCourseGround, box[2]};
    if (pet->BodySlot() != nullptr) {
        pet->PlaceBody();
    }
    for (int i = 0; i < 2; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    // Removed: deleted at the end of the frame, which only the game's loop
    // runs.
    EXPECT_EQ(pet->state, ENEMY_STATE_REMOVED) << "the removal box left the enemy";
    // The alarm.
    const float *alarm = sample::kOutpostAlarmCentre;
    boxHero = {alarm[0], sample::kCourseGround, alarm[2]};
    PublishHeroPosition(boxHero);
    held.Move(boxHero);
    for (int i = 0; i < 60 && sleeper->currentBehaviourId != NameId("_enemyAlert"); ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_EQ(sleeper->currentBehaviourId, NameId("_enemyAlert"));
    EXPECT_NE(sleeper->state, ENEMY_STATE_INACTIVE);
    BoxTriggerHeroPoint = heroPoint;
    StopGameLevel();
    TaskResetFreeList();
}

// The animations the outpost's talker and signaller play, in order.
std::vector<std::int32_t> talkerPlayed;
std::vector<std::int32_t> signallerPlayed;
void RecordTalk(const Cenemy1 *enemy, std::int32_t id) {
    if (enemy == OutpostEnemy(sample::OUTPOST_TALKER)) {
        talkerPlayed.push_back(id);
    } else if (enemy == OutpostEnemy(sample::OUTPOST_SIGNALLER)) {
        signallerPlayed.push_back(id);
    }
}

// The two in front of the outpost, woken with it: the talker's dialog (122)
// ends, and the animation after it sends the level's event once; the
// talker is promoted and makes for the best cover of any group. The event makes the signaller, on the alert for a
// while, give the attack signal (126) and go back to the alert (its last
// behaviour); the while over, it stands on guard. The hero walking up to
// within 40 of it makes it give up: it drops its weapon and holds its hands
// up (the ceasefire, 128).
TEST_F(SampleContentTest, TheOutpostsTalkSignalsPromotesTakesCoverAndGivesUp) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-outpost-talk"));
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    int (*const heroPoint)(float[3], int *) = BoxTriggerHeroPoint;
    BoxTriggerHeroPoint = BoxHeroPoint;
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    // Ticks as the frame loop runs them, its frame counter moving on (the
    // covers and the senses spread their work over the frames by it).
    auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) {
            FrameTime = 1.0f / 60;
            ++FrameCounter;
            SendGameEvent(&runTick, nullptr);
        }
    };
    Cenemy1 *talker = OutpostEnemy(sample::OUTPOST_TALKER);
    Cenemy1 *signaller = OutpostEnemy(sample::OUTPOST_SIGNALLER);
    ASSERT_NE(talker, nullptr);
    ASSERT_NE(signaller, nullptr);
    ASSERT_NE(FindEntityByInstanceId(6300 + sample::OUTPOST_COVER), nullptr);
    // The course's enemies and the outpost's others leave the bodies and
    // the fight to the two.
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e != talker && e != signaller && !e->HasPrivateBody()) {
            e->Retire();
            e->Remove();
        }
    }
    talkerPlayed.clear();
    signallerPlayed.clear();
    EnemyAnimationPlayed = RecordTalk;
    // The hero stands where the test puts him, and the enemies sense him
    // there: his own update (which would let him fall where the host has no
    // ground for him) is off, and his chest is over the test's point.
    ASSERT_NE(TheHero, nullptr);
    UnsubscribeGameEvent(TheHero, &runTick);
    int (*const senses)(int, Vector3 *) = EnemyHeroTargetPoint;
    EnemyHeroTargetPoint = [](int, Vector3 *point) {
        *point = boxHero + Vector3{0.0f, 12.0f, 0.0f};
        return 1;
    };
    fwtest::EventCounter talkDone(sample::kOutpostTalkDoneEvent);
    // The hero at the near edge of the wake box, out of the signaller's
    // reach.
    const float *wake = sample::kOutpostWakeCentre;
    boxHero = {sample::kOutpostSignaller[0], sample::kCourseGround, wake[2] - sample::kOutpostWakeHalf[2] + 2.0f};
    ASSERT_GT((boxHero - Vector3{sample::kOutpostSignaller[0], boxHero.y, sample::kOutpostSignaller[2]}).Length(),
              sample::kOutpostSurrenderReach + 5.0f);
    PublishHeroPosition(boxHero);
    HeroHeldAt held(boxHero);
    // What the signaller does, in order (a behaviour's id, or a meta
    // behaviour's that the switch went through).
    std::vector<std::uint32_t> signals;
    auto note = [&] {
        const std::uint32_t id = signaller->currentBehaviour != nullptr ? signaller->currentBehaviour->BehaviourId() : 0;
        if (id != 0 && (signals.empty() || signals.back() != id)) {
            signals.push_back(id);
        }
    };
    int frame = 0;
    for (; frame < 900 && (talkDone.count == 0 || talker->Rank() != sample::kOutpostPromotedRank); ++frame) {
        tick(1);
        note();
    }
    EXPECT_EQ(talkDone.count, 1) << "after " << frame << " frames";
    EXPECT_EQ(talker->Rank(), sample::kOutpostPromotedRank);
    EXPECT_NE(std::find(talkerPlayed.begin(), talkerPlayed.end(), 122), talkerPlayed.end()) << "no dialog";
    // On to the best cover of any group (the host has no navigation grid
    // to walk it by: the running game's check sees it taken).
    for (frame = 0; frame < 60 && talker->currentBehaviourId != NameId("_enemySupercover"); ++frame) {
        tick(1);
        note();
    }
    EXPECT_EQ(talker->currentBehaviourId, NameId("_enemySupercover"));
    EXPECT_NE(std::find(signallerPlayed.begin(), signallerPlayed.end(), 126), signallerPlayed.end()) << "no signal";
    const std::uint32_t alert = NameId("_enemyAlert");
    const std::uint32_t signal = NameId("_outpostSignal");
    const auto signalled = std::find(signals.begin(), signals.end(), signal);
    ASSERT_NE(signalled, signals.end());
    ASSERT_NE(signalled + 1, signals.end());
    EXPECT_EQ(signalled[1], alert) << "the signaller did not go back to the alert";
    EXPECT_EQ(signals.front(), alert);
    // The alert's while runs out: on guard.
    for (frame = 0; frame < 900 && signaller->timerBehaviour != nullptr; ++frame) {
        tick(1);
    }
    EXPECT_EQ(signaller->currentBehaviourId, NameId("_enemyStand"));
    EXPECT_NE(signaller->WeaponType(), 19);
    // The hero walks up to it.
    boxHero = {sample::kOutpostSignaller[0], sample::kCourseGround,
               sample::kOutpostSignaller[2] - sample::kOutpostSurrenderReach + 10.0f};
    PublishHeroPosition(boxHero);
    held.Move(boxHero);
    for (frame = 0; frame < 600 && std::find(signallerPlayed.begin(), signallerPlayed.end(), 128) == signallerPlayed.end();
         ++frame) {
        tick(1);
    }
    EXPECT_EQ(signaller->currentBehaviourId, NameId("_outpostSurrender"));
    EXPECT_NE(std::find(signallerPlayed.begin(), signallerPlayed.end(), 128), signallerPlayed.end()) << "no ceasefire";
    EXPECT_EQ(signaller->WeaponType(), 19);
    EnemyAnimationPlayed = nullptr;
    EnemyHeroTargetPoint = senses;
    BoxTriggerHeroPoint = heroPoint;
    StopGameLevel();
    TaskResetFreeList();
}

float savePointHero[3] = {};

int SavePointHeroPoint(float point[3], int *crouching) {
    for (int i = 0; i < 3; ++i) {
        point[i] = savePointHero[i];
    }
    *crouching = 0;
    return 1;
}

// The lowest and highest height an object's vertices reach in the world.
struct HeightSpan {
    float low = 1e30f;
    float high = -1e30f;
    float Height() const { return high - low; }
};

RzDrawableAtomic *AddAtomicHeights(RzDrawableAtomic *atomic, void *data) {
    HeightSpan *span = static_cast<HeightSpan *>(data);
    const RzPolyGeometry *geometry = atomic->geometry;
    const RzAffineMatrix *m = RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic));
    if (!geometry || !m || !geometry->morphTargets || !geometry->morphTargets[0].positions) {
        return atomic;
    }
    for (RzInt32 i = 0; i < geometry->vertexCount; ++i) {
        const RzV3d &p = geometry->morphTargets[0].positions[i];
        const float y = p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y;
        span->low = std::min(span->low, y);
        span->high = std::max(span->high, y);
    }
    return atomic;
}

HeightSpan ClumpHeights(RzClumpModel *clump) {
    HeightSpan span;
    if (clump) {
        RzClumpModelEachAtomic(clump, AddAtomicHeights, &span);
    }
    return span;
}

// The heights of the level world's sector that holds the point (x, z).
struct SectorAt {
    float x = 0.0f, z = 0.0f;
    HeightSpan span;
    bool found = false;
};

RzBspSector *FindSectorHeights(RzBspSector *sector, void *data) {
    SectorAt *at = static_cast<SectorAt *>(data);
    const RzBoundBox &box = sector->geometryBox;
    if (sector->vertexCount > 0 && at->x >= box.minimum.x && at->x <= box.maximum.x && at->z >= box.minimum.z &&
        at->z <= box.maximum.z) {
        at->span.low = box.minimum.y;
        at->span.high = box.maximum.y;
        at->found = true;
    }
    return sector;
}

// The heights of the level world's sector that holds the point (x, z);
// nothing found leaves the span empty.
HeightSpan SectorHeights(float x, float z) {
    const TorvoLevelResource *level =
        static_cast<const TorvoLevelResource *>(FindResourceById("desert-level", nullptr, nullptr, nullptr));
    SectorAt at;
    at.x = x;
    at.z = z;
    if (level && level->world) {
        RzBspWorldEachSector(level->world, FindSectorHeights, &at);
    }
    return at.span;
}

// The heights of an entity's clump: a plain entity's or a breakable's
// current stage's.
HeightSpan EntityHeights(std::int32_t id, bool breakable = false) {
    CCommandHandler *entity = FindEntityByInstanceId(id);
    if (!entity) {
        return HeightSpan();
    }
    return ClumpHeights(breakable ? static_cast<Bustable *>(entity)->Stages().GetCurrentClump()
                                  : static_cast<CEntityClump *>(entity)->Clump());
}

// A span of a height alone (a light's over the floor, a particle's size),
// from the floor up.
HeightSpan FromFloor(float height) {
    HeightSpan span;
    span.low = sample::kSceneFloorY;
    span.high = sample::kSceneFloorY + height;
    return span;
}

// Where the hero ends the demo, the scene's things are of his size: each
// is measured in the loaded level (its clump's vertices, its sector's box,
// its light's place, its particles' start size) against his model's height.
// Those that stand start on the scene's floor; a lamp hangs over his head;
// a spark or a dust mote is big enough to see from his eyes.
TEST_F(SampleContentTest, TheGameLevelsSceneStandsAtTheHerosScale) {
    sample::SampleOptions options;
    options.enemies = false;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-scale", options));
    ASSERT_NE(TheHero, nullptr);
    const HeightSpan hero = ClumpHeights(TheHero->Model());
    EXPECT_NEAR(hero.Height(), sample::kHeroHeight, 1.0f) << "the hero's model";
    const std::int32_t lighting = sample::kSceneCrateId - 3 + 190;  // the scene's lighting entities
    auto *lamp = static_cast<CFXBaseLight *>(FindEntityByInstanceId(lighting + 1));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->Light(), nullptr);
    const float lampHeight = RzFrameWorldMatrix(RzLightSourceFrame(lamp->Light()))->pos.y - sample::kSceneFloorY;
    auto *sparks = static_cast<CFXPartSpray *>(FindEntityByInstanceId(sample::kSceneCrateId + 1));
    auto *fountain = static_cast<BasicEmitter *>(FindEntityByInstanceId(3601));
    auto *dust = static_cast<CDustStorm *>(FindEntityByInstanceId(3602));
    ASSERT_TRUE(sparks && fountain && dust);
    struct Item {
        const char *name;
        HeightSpan span;
        float least, most;  // its height's bounds as fractions of the hero's
        bool standing;      // its foot on the scene's floor
    };
    const Item items[] = {
        {"crate", EntityHeights(sample::kSceneCrateId), 0.25f, 0.5f, true},
        {"room's wall", SectorHeights(sample::kRoomCentre[0], sample::kRoomCentre[2]), 1.3f, 2.0f, true},
        {"glow panel", EntityHeights(lighting), 0.25f, 0.5f, false},
        {"green wall", EntityHeights(sample::kWorldRenderFirstId + sample::kGreenWallOffset), 0.25f, 0.5f, true},
        {"breakable", EntityHeights(3500, true), 0.15f, 0.35f, true},
        {"lamp", FromFloor(lampHeight), 1.0f, 1.5f, false},
        {"crate's sparks", FromFloor(sparks->System().props.groups[0].size), 1.0f / 30.0f, 0.2f, false},
        {"fountain's sparks", FromFloor(fountain->Curve().keys[0].size), 0.05f, 0.2f, false},
        {"dust", FromFloor(dust->Curve().keys[0].size), 0.05f, 0.2f, false},
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.name);
        ASSERT_LT(item.span.low, item.span.high) << "not found";
        EXPECT_GE(item.span.Height(), item.least * hero.Height());
        EXPECT_LE(item.span.Height(), item.most * hero.Height());
        if (item.standing) {
            EXPECT_NEAR(item.span.low, sample::kSceneFloorY, 0.01f) << "not on the floor";
        }
    }
    // The lamp's light reaches the floor under it.
    EXPECT_GE(lamp->Light()->radius, lampHeight);
    StopGameLevel();
}

// The hero walking into the save point up the course pauses play under the
// game level's save screen, in its save state.
TEST_F(SampleContentTest, TheGameLevelsSavePointOpensTheSaveScreen) {
    sample::SampleOptions options;
    options.enemies = false;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-savepoint", options));
    memCard *card = MemCardInstance();
    ASSERT_NE(card, nullptr);
    int (*const heroPoint)(float[3], int *) = BoxTriggerHeroPoint;
    BoxTriggerHeroPoint = SavePointHeroPoint;
    float centre[3], half[3];
    sample::SavePointBox(centre, half);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SetRunningMode();
    // Play as it is once the level's opening is over, when pausing is
    // allowed.
    PauseMenuAllow();
    // Beside the box nothing happens; inside it the save run starts.
    savePointHero[0] = centre[0] + half[0] + 1.0f;
    savePointHero[1] = centre[1];
    savePointHero[2] = centre[2];
    SendGameEvent(&runTick, nullptr);
    EXPECT_FALSE(MemCardIsActive());
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);
    savePointHero[0] = centre[0];
    SendGameEvent(&runTick, nullptr);
    EXPECT_TRUE(MemCardIsActive());
    EXPECT_TRUE(card->PlaySave());
    // The same tick may already have run the save state's start.
    EXPECT_TRUE(card->State() == MEMCARD_SAVE_START || card->State() == MEMCARD_SAVE) << card->State();
    EXPECT_EQ(GameMode, GAME_MODE_PAUSED);
    BoxTriggerHeroPoint = heroPoint;
    SetRunningMode();
    StopGameLevel();
}

// The ammunition counter prints the reserve the hero sends for his selected
// weapon, inside the screen beside the weapon panel.
TEST_F(SampleContentTest, TheGameLevelsAmmunitionCounterShowsTheHerosReserve) {
    sample::SampleOptions options;
    options.enemies = false;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-ammo", options));
    auto *counter = dynamic_cast<HudCounter *>(FindEntityByInstanceId(sample::kGameHudAmmoId));
    ASSERT_NE(counter, nullptr);
    EXPECT_LE(sample::kGameHudAmmoX + 3 * 32.0f * sample::kGameHudAmmoScale, 640.0f);
    EXPECT_LE(sample::kGameHudAmmoY + 32.0f * sample::kGameHudAmmoScale, 480.0f);
    // Three digits stand clear of the boss's bar, which shares the bottom
    // of the screen in the fight.
    const float digitsRight = sample::kGameHudAmmoX + 3 * 32.0f * sample::kGameHudAmmoScale;
    const float digitsBottom = sample::kGameHudAmmoY + 32.0f * sample::kGameHudAmmoScale;
    const bool apartAcross = digitsRight <= sample::kGameHudBossBarX ||
                             sample::kGameHudAmmoX >= sample::kGameHudBossBarX + sample::kGameHudBossBarWidth;
    const bool apartDown = digitsBottom <= sample::kGameHudBossBarY ||
                           sample::kGameHudAmmoY >= sample::kGameHudBossBarY + sample::kGameHudBossBarHeight;
    EXPECT_TRUE(apartAcross || apartDown) << "the counter's digits cover the boss's bar";
    ASSERT_NE(TheHero, nullptr);
    ASSERT_TRUE(TheHero->weapons.slot >= 0 && TheHero->weapons.slot < HERO_WEAPON_SLOTS);
    for (const std::int32_t reserve : {137, 0, 8}) {
        TheHero->weapons.slots[TheHero->weapons.slot].reserve = reserve;
        TheHero->weaponDisplayFlag = true;
        TheHero->SendAmmoReserve();
        EXPECT_EQ(counter->Value(), reserve);
        EXPECT_STREQ(counter->Text(), std::to_string(reserve).c_str());
    }
    StopGameLevel();
}

// The level's end (which the end marker's objective brings) shows the
// credits a second later.
TEST_F(SampleContentTest, TheLevelsEndBringsUpTheCredits) {
    sample::SampleOptions options;
    options.enemies = false;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-finale", options));
    const auto *credits = dynamic_cast<const HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
    ASSERT_NE(credits, nullptr);
    std::uint32_t runTick = 0, end = 0;
    GameEventIdFromName(&runTick, "RunTick");
    FrameTime = 1.0f / 60;
    EXPECT_FALSE(credits->IsVisible());
    SendGameEvent(GameEventIdFromName(&end, "iMsgEndOfLevel"), nullptr);
    int ticks = 0;
    for (; ticks < 600 && !credits->IsVisible(); ++ticks) {
        SendGameEvent(&runTick, nullptr);
    }
    EXPECT_TRUE(credits->IsVisible()) << "no credits after the level's end";
    EXPECT_GE(ticks, static_cast<int>(sample::kCreditsDelay * 60.0f) - 2) << "the credits came at once";
    StopGameLevel();
}

} // namespace

namespace {

// The boss fights back: once awake, its strategy is the level's fighting
// one, which answers a hit and a round passing near with a behaviour the
// level holds, and a sighting with the guard.
TEST_F(SampleContentTest, TheBossFightsBackWhenHitOrShotAt) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-bossfight"));
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    auto *boss = static_cast<Cenemy1 *>(FindEntityByInstanceId(5501));
    ASSERT_NE(boss, nullptr);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    for (int i = 0; i < 2; ++i) {
        FrameTime = 1.0f / 60;
        SendGameEvent(&runTick, nullptr);
    }
    ASSERT_NE(EnemyTestAccess::currentStrategy(*boss), nullptr);
    EXPECT_EQ(EnemyTestAccess::currentStrategy(*boss)->StrategyId(), NameId(sample::kBossStrategy));
    const struct {
        std::int32_t stimulus;
        const char *behaviour;
    } answers[] = {{ENEMY_STIMULUS_HIT, "_enemyEngage"},
                   {ENEMY_STIMULUS_SHOT_AT_IN_OPEN, "_enemyEngage"},
                   {ENEMY_STIMULUS_HERO_SPOTTED, "_enemyGuard"}};
    for (const auto &a : answers) {
        const std::uint32_t asked = EnemyTestAccess::currentStrategy(*boss)->behaviourId[a.stimulus];
        EXPECT_EQ(asked, NameId(a.behaviour)) << a.stimulus;
        EXPECT_TRUE(BehaviourAnswers(asked)) << a.behaviour;
    }
    StopGameLevel();
    TaskResetFreeList();
}

} // namespace

namespace {

// The sound layer as the level reads it: sound off, the surface sounds of
// the desert's bank known, each by its place among them.
class SurfaceSoundNames : public SoundSeam {
public:
    SurfaceSoundNames() {
        for (const rzfix::BankWave &wave : sample::SurfaceSoundWaves()) {
            names_.push_back(wave.name);
        }
        SoundSeamInstall(this);
    }
    ~SurfaceSoundNames() override { SoundSeamInstall(nullptr); }
    void *Device() override { return nullptr; }
    int Id(const char *name) override {
        const auto found = std::find(names_.begin(), names_.end(), name);
        return found == names_.end() ? -1 : static_cast<int>(found - names_.begin());
    }
    int Play(int, const RzV3d *, float, float, float, int) override { return -1; }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}

private:
    std::vector<std::string> names_;
};

// Whether the list holds `count` sounds, each a surface sound of the bank.
::testing::AssertionResult NamesSurfaceSounds(const SoundList &list, int count) {
    if (list.count != count) {
        return ::testing::AssertionFailure() << list.count << " sounds, not " << count;
    }
    for (int i = 0; i < list.count; ++i) {
        if (list.ids[i] == -1) {
            return ::testing::AssertionFailure() << "sound " << i << " is no surface sound of the bank";
        }
    }
    return ::testing::AssertionSuccess();
}

// The course's sound: every sound category takes the level's distances;
// the surfaces of the course (dirt, stone, metal and those without a
// surface of their own) sound their footsteps, bullet impacts and the
// knocks of grenades and weapons, the glass its breaking and the sticky
// grenade its sticking, each a surface sound of the level's bank; and the
// wind lever stands in the world armed. A pull of the lever: the lever
// leaves the world, the countdown and the strip come up; after the wind's
// time they go and the lever is armed; the Reminder puts it back into the
// world within its interval.
TEST_F(SampleContentTest, TheCoursesSoundDistancesSurfaceSoundsAndTheWindLeversRound) {
    sample::SampleOptions options;
    options.enemies = false;
    SurfaceSoundNames bank;
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-windhud", options));
    for (const char *surface : {"default_surface", "stone", "metal", "dirt"}) {
        SCOPED_TRACE(surface);
        const SurfaceType *type = SurfaceList::GetType(static_cast<unsigned>(SurfaceList::TypeFromName(surface)));
        EXPECT_TRUE(NamesSurfaceSounds(type->sounds[1], 1)) << "bullet impacts";
        EXPECT_TRUE(NamesSurfaceSounds(type->sounds[2], 1)) << "grenades";
        EXPECT_TRUE(NamesSurfaceSounds(type->sounds[3], 1)) << "weapons";
        EXPECT_TRUE(NamesSurfaceSounds(type->sounds[4], 2)) << "footsteps";
    }
    auto *pane = dynamic_cast<GlassPane *>(FindEntityByInstanceId(3700));
    auto *window = dynamic_cast<GlassClump *>(FindEntityByInstanceId(3705));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(NamesSurfaceSounds(pane->Body().BreakSounds(), 2));
    EXPECT_TRUE(NamesSurfaceSounds(window->Body().BreakSounds(), 2));
    EXPECT_NE(WeaponGetStickSound(), -1);
    SoundRangeTable *ranges = SoundRangeTable::Instance();
    ASSERT_NE(ranges, nullptr);
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(ranges->Get(k)->Minimum(), sample::kSoundNearUnits) << k;
        EXPECT_FLOAT_EQ(ranges->Get(k)->Maximum(), sample::kSoundFarUnits) << k;
    }
    EXPECT_NE(FindEntityByInstanceId(5460 + sample::SAMPLE_SOUND_MICROPHONE), nullptr);
    EXPECT_NE(FindEntityByInstanceId(5460 + sample::SAMPLE_SOUND_WIND), nullptr);
    auto *lever = dynamic_cast<CActionTrigger *>(FindEntityByInstanceId(5460 + sample::SAMPLE_SOUND_LEVER));
    auto *timer = dynamic_cast<HudTimer *>(FindEntityByInstanceId(5470 + sample::SAMPLE_WIND_TIMER));
    auto *strip = dynamic_cast<Hud *>(FindEntityByInstanceId(5470 + sample::SAMPLE_WIND_STRIP));
    ASSERT_NE(lever, nullptr);
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(lever->IsActive());
    EXPECT_TRUE(lever->IsArmed());
    EXPECT_NE(FindEntityByInstanceId(5470 + sample::SAMPLE_WIND_GPS), nullptr);
    EXPECT_NE(FindEntityByInstanceId(5470 + sample::SAMPLE_WIND_SLIDE_BAR), nullptr);
    EXPECT_FALSE(timer->IsVisible());
    EXPECT_FALSE(strip->IsVisible());
    std::uint32_t pulled = 0, runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SendGameEvent(GameEventIdFromName(&pulled, sample::kWindLeverEvent), nullptr);
    EXPECT_FALSE(lever->IsActive()) << "the pulled lever stays in the world";
    EXPECT_TRUE(timer->IsVisible());
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_FLOAT_EQ(timer->Remaining(), sample::kWindSeconds);
    EXPECT_TRUE(strip->IsVisible());
    // Ticks of a sixtieth of a second: the wind's time, then up to the
    // Reminder's interval.
    int ticks = 0;
    const auto run = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f, ++ticks) {
            FrameTime = 1.0f / 60.0f;
            SendGameEvent(&runTick, nullptr);
        }
    };
    run(sample::kWindSeconds + 0.1f);
    EXPECT_FALSE(timer->IsVisible());
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_FALSE(strip->IsVisible());
    EXPECT_TRUE(lever->IsArmed());
    EXPECT_FALSE(lever->IsActive());
    run(sample::kWindLeverBackMinutes * 60.0f);
    EXPECT_TRUE(lever->IsActive()) << "the Reminder did not put the lever back";
    EXPECT_TRUE(lever->IsArmed());
    // The level's explosion goes off every 181 ticks, and its blast lives
    // half a second on the ticks: stop between two blasts, none alive.
    while (ticks % 181 != 60) {
        run(1.0f / 120.0f);
    }
    StopGameLevel();
}

} // namespace

namespace {

// A watching enemy that sees a comrade fall runs through the chain: each
// sighting sends the comrade-down event and is counted, from the third on
// the watch is broken, and the enemy ends on guard every time.
TEST_F(SampleContentTest, TheWatchingEnemiesCountFallenComradesAndBreakAtTheThird) {
    ASSERT_NO_FATAL_FAILURE(StartGameLevel("samplecontent-comradedown"));
    auto *enemy = dynamic_cast<Cenemy1 *>(FindEntityByInstanceId(4200 + 10));
    ASSERT_NE(enemy, nullptr);
    fwtest::EventCounter down(sample::kComradeDownEvent);
    fwtest::EventCounter broken(sample::kWatchBrokenEvent);
    std::uint32_t chain = 0, guard = 0;
    GameEventIdFromName(&chain, sample::kComradeDownBehaviour);
    GameEventIdFromName(&guard, "_enemyGuard");
    const int brokenAfter[] = {0, 0, 1, 2};
    for (int sighting = 0; sighting < 4; ++sighting) {
        SCOPED_TRACE(sighting);
        SwitchBehaviourById(enemy, chain);
        EXPECT_EQ(down.count, sighting + 1);
        EXPECT_EQ(broken.count, brokenAfter[sighting]);
        EXPECT_EQ(enemy->currentBehaviourId, guard);
    }
    StopGameLevel();
}

} // namespace

