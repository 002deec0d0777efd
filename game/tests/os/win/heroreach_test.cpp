// The reach left of the course in the running demo level, one game start,
// undrawn but for a few frames: the scripted pad walks the hero forwards
// while the check puts him before each thing in turn. Walking up to its
// teleporter pad, at the end of the spur off the reach's near edge, he is
// sent to the far edge's other corner, facing back; hurt, he takes the
// example pickup for a quarter of his health and it goes; the path post
// answers its query with itself until the plate, trodden on (twice), fires
// once: its icon shows, the post goes, the plate too. Walking onto the
// reach from the course as a player comes to it (straight across its
// opening at either end and in the middle, or slanting in from the way up
// the course), he goes 40 onto its floor and is sent nowhere; walking on
// across the near part (from the course's z 106 to 140) to the far edge
// and on against it, forwards or with either side key, or along the far
// edge into its corner with the near edge, he is sent nowhere either. The
// floating secret goes when he walks into it; a shot at the cardboard
// crate throws the shrapnel bomb's fragments from the hit. The models of
// the example behaviours were given their triangle strips as the level
// loaded. The level's name stands in the level, and the chunk that names a
// file for the texture dictionary wrote none. Then, held at the button
// beside the start for its two seconds, the action sets off a ring of dust
// 40 before the camera. Last, one frame is drawn before the banner of
// Bezier patches: its atomic draws through the patch plug-in's pipeline,
// which tessellated its patches at the LOD its depth gives into one strip
// record, and the middle of each patch shows the colour its control points
// give there.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamesh.h"
#include "bulletmanager.h"
#include "d3d9instance.h"
#include "demoaim.h"
#include "demoview.h"
#include "entityclump.h"
#include "eventhandler.h"
#include "fpspathnode.h"
#include "fpsteleporter.h"
#include "frameloop.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroservices.h"
#include "hud.h"
#include "message.h"
#include "padrun.h"
#include "particlesystem.h"
#include "rzppatch.h"
#include "samplelocomotion.h"
#include "samplepatch.h"
#include "samplereach.h"
#include "shrapnelbomb.h"

namespace {

// Walks on the reach a player makes by chance, none of them into the
// teleporter's spur: across the near part from the course to the far edge
// (from the course's x 60 at each z of kCrossingZ), facing it with
// forwards held, or facing up or down the course with the side key toward
// it held (A is the hero's left, D his right); and along the far edge
// toward the start into its corner with the near edge, facing the start
// with forwards held or facing up the course with backwards held, from 7
// to 14 from it (where the far edge stops a hero walking into it, and a
// little further in). Each is held on a while at its end.
struct ReachWalk {
    std::string name;
    const char *input;  // the pad script's words for the step
    float facing;       // yaw, from +z toward +x
    float x, z;         // where it starts (level x, the course's z)
    bool across;        // across to the far edge, or along it to the corner
};
const float kFacingPlusX = 0.5f * 3.14159265f;
const float kCrossingZ[] = {106.0f, 112.0f, 120.0f, 130.0f, 140.0f};
const int kReachWalkStand = 12, kReachWalkTicks = 150;

std::vector<ReachWalk> ReachWalks() {
    const struct {
        const char *name;
        const char *input;
        float facing;
    } crossings[] = {
        {"forwards facing the reach", "y=-1000", kFacingPlusX},
        {"A facing up the course", "k=30", 0.0f},
        {"D facing down the course", "k=32", 2.0f * kFacingPlusX},
    };
    std::vector<ReachWalk> walks;
    for (const auto &crossing : crossings) {
        for (float z : kCrossingZ) {
            walks.push_back({std::string(crossing.name) + " from the course's z " + std::to_string(int(z)),
                             crossing.input, crossing.facing, 60.0f, z, true});
        }
    }
    for (float x : {143.0f, 139.0f, 136.0f}) {
        const std::string line = " along the far edge at x " + std::to_string(int(x));
        walks.push_back({"forwards facing the start" + line, "y=-1000", 2.0f * kFacingPlusX, x, 170.0f, false});
        walks.push_back({"backwards facing up the course" + line, "k=31", 0.0f, x, 170.0f, false});
    }
    return walks;
}

std::string ReachWalkName(std::size_t i) { return "reach-walk-" + std::to_string(i); }

// Forwards for as long as the walks take (the hero put where each begins),
// each walk of ReachWalks, still a moment before the button, then the
// action held through it.
std::string Script() {
    std::string script =
        "# the reach's pad\n"
        "10\n"
        "# @walk\n"
        "1300 y=-1000\n";
    const std::vector<ReachWalk> walks = ReachWalks();
    for (std::size_t i = 0; i < walks.size(); ++i) {
        script += "# @" + ReachWalkName(i) + "\n" + std::to_string(kReachWalkStand) + "\n" +
                  std::to_string(kReachWalkTicks) + " " + walks[i].input + "\n";
    }
    return script +
           "# @stand\n"
           "30\n"
           "# @press\n"
           "200 b=2\n"
           "# @end\n"
           "10\n";
}

CCommandHandler *Entity(sample::ReachEntity which) { return FindEntityByInstanceId(sample::kReachFirstId + which); }

// A handler that keeps the messages delivered or broadcast to it.
class Listener : public CEventHandler {
public:
    explicit Listener(const char *name = nullptr) {
        if (name) {
            ref_.Register(name, nullptr);
            Link(ref_, nullptr, 0x8000);
        }
    }
    ~Listener() override {
        Unlink(ref_);
        ref_.Unregister();
    }
    void OnMessage(const CMessage *message) override {
        seen.push_back({message->entry ? message->entry->name : "", message->data});
    }
    struct Seen {
        std::string name;
        void *data;
    };
    std::vector<Seen> seen;

private:
    CMessageRef ref_;
};

// Keeps the points of a game event.
class PointListener : public CGameEventListener {
public:
    explicit PointListener(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~PointListener() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        points.push_back(data ? *static_cast<const Vector3 *>(data) : Vector3{0, 0, 0});
    }
    std::vector<Vector3> points;

private:
    std::uint32_t id_ = 0;
};

// Asks the reach's path post where it is, the asker to be answered.
void AskThePost(CEventHandler *asker) {
    CMessageRef query;
    query.Register(sample::kReachPathQuery, "CEventHandler*");
    BroadcastMessage(query, asker);
    query.Unregister();
}

// The hero standing at (x, z) on the ground, facing yaw, at rest.
void Put(hero &h, float x, float z, float yaw) {
    h.SetPosition({x, sample::kCourseGround, z});
    h.heading = h.camera.yaw = yaw;
    h.knockVelocity = {0.0f, 0.0f, 0.0f};
    h.driftVelocity = {0.0f, 0.0f, 0.0f};
}

// A way onto the reach from the course: where the check puts the hero (x,
// the course's own z), facing the point he walks towards until he passes
// its x.
struct WayIn {
    const char *name;
    float fromX, fromZ, toX, toZ;
};
const WayIn kWaysIn[] = {
    {"straight in at the near end", 60.0f, 110.0f, 120.0f, 110.0f},
    {"straight in at the middle", 60.0f, 160.0f, 120.0f, 160.0f},
    {"straight in at the far end", 60.0f, 210.0f, 120.0f, 210.0f},
    {"slanting in from the way up the course", 30.0f, 105.0f, 120.0f, 195.0f},
};

// How a walk onto the reach went.
struct WalkedIn {
    bool reached = false;  // he passed the walk's end
    bool sent = false;     // a teleport moved him on the way
    Vector3 at = {0, 0, 0};
};

// How a walk of ReachWalks went.
struct Walked {
    bool sent = false;             // a teleport moved him on the way
    Vector3 sentFrom = {0, 0, 0};  // where he stood the tick before
    Vector3 farthest = {0, 0, 0};  // the farthest he came: the greatest x, the least z
};

// The middle of a patch, evaluated from the control points its 16 indices
// name in the geometry: a quad patch at the middle of both its parameters,
// a triangle patch (rows of 4, 3, 2 and 1 points) at its centre.
struct PatchMiddle {
    RzV3d position = {0, 0, 0};
    float colour[3] = {0, 0, 0};  // red, green, blue
    bool triangle = false;
};

PatchMiddle MiddleOf(const RzPolyGeometry *g, const RzUInt16 *indices) {
    PatchMiddle m;
    // A triangle patch is told by u of the first texture set at its sixth place.
    m.triangle = g->texCoordSetCount > 0 && g->texCoords[0][indices[5]].u != 0.0f;
    const auto add = [&](RzUInt16 point, float weight) {
        const RzV3d &p = g->morphTargets[0].positions[point];
        const RzRGBA &c = g->prelit[point];
        m.position = {m.position.x + weight * p.x, m.position.y + weight * p.y, m.position.z + weight * p.z};
        m.colour[0] += weight * c.red;
        m.colour[1] += weight * c.green;
        m.colour[2] += weight * c.blue;
    };
    if (m.triangle) {
        static const int kRowStart[4] = {0, 4, 7, 9};
        static const float kFactorial[4] = {1, 1, 2, 6};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; r + c <= 3; ++c) {
                add(indices[kRowStart[r] + c], 6.0f / (kFactorial[r] * kFactorial[c] * kFactorial[3 - r - c]) / 27.0f);
            }
        }
    } else {
        static const float kHalf[4] = {0.125f, 0.375f, 0.375f, 0.125f};
        for (int k = 0; k < 16; ++k) {
            add(indices[k], kHalf[k / 4] * kHalf[k % 4]);
        }
    }
    return m;
}

// What one drawn frame showed of a patch's middle.
struct MiddleSeen {
    PatchMiddle middle;
    int x = -1, y = -1;
    std::uint32_t pixel = 0;
};

TEST(HeroReachTest, TheReachsThingsDoTheirWorkInTheRunningLevel) {
    const std::string script = Script();
    ASSERT_TRUE(fwtest::UseScriptedPad("heroreach_run", script.c_str()));
    const int walk = fwtest::PadStepTick(script, "walk");
    const int stand = fwtest::PadStepTick(script, "stand");
    const int press = fwtest::PadStepTick(script, "press");
    const int end = fwtest::PadStepTick(script, "end");
    ASSERT_GT(stand, walk);
    const std::vector<ReachWalk> reachWalks = ReachWalks();
    std::vector<int> reachWalkTicks;
    for (std::size_t i = 0; i < reachWalks.size(); ++i) {
        reachWalkTicks.push_back(fwtest::PadStepTick(script, ReachWalkName(i).c_str()));
        ASSERT_GT(reachWalkTicks.back(), walk);
    }

    bool started = false, levelName = false, stripped = false;
    std::string dictionaryFile;
    int tick = 0;
    // The teleporter: where the hero stood after it, and his heading.
    Vector3 sentTo = {0, 0, 0};
    float sentHeading = 0.0f;
    bool teleported = false;
    // The pickup: the health it gave, and whether it went.
    float healthBefore = 0.0f, healthAfter = 0.0f, maxHealth = 1.0f;
    bool pickupGone = false;
    // The post and the plate.
    Listener asker;
    std::size_t plateFired = 0;
    std::size_t postAnswers = 0, postAnswersAfter = 0;
    std::int32_t postWait = 0;
    bool plateGone = false, postGone = false, iconShown = false, iconBefore = true;
    // The ways onto the reach, and the walks on it.
    std::vector<WalkedIn> waysIn;
    std::vector<Walked> walked;
    // The secret, the shrapnel and the button.
    bool secretGone = false;
    std::int32_t shrapnelState = 0;
    std::uint32_t triangles = 0, tetras = 0;
    Vector3 burstAt = {0, 0, 0};
    float burstRadius = 0.0f;
    std::vector<Vector3> booms;
    int heroButtonState = 0, freeDrop = 0;
    Vector3 cameraAt = {0, 0, 0}, cameraAhead = {0, 0, 1};
    // The banner: its atomic's pipeline, its draw record and its patches'
    // middles as drawn.
    bool bannerFound = false, onPatchPipeline = false, recorded = false;
    std::uint32_t recordVertices = 0, recordMeshes = 0, recordPrimitive = 0, expectedVertices = 0;
    int quadPatches = 0, trianglePatches = 0;
    std::vector<MiddleSeen> middles;
    const int kWidth = 320, kHeight = 240;
    {
        fwtest::DemoView view;
        started = view.Start(kWidth, kHeight, "heroreach_data", fwtest::WithoutEnemies());
        view.DrawTicks(false);  // only the banner's one frame is read
        hero *h = started ? TheHero : nullptr;
        // The level's messages and events exist from its start on.
        Listener plateWatcher(sample::kReachPlateMessage);
        PointListener boom(sample::kHudButtonBoomEvent);
        const auto run = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                view.Run(1);
                ++tick;
            }
        };
        // Ticks until done(), at most `ticks`; true when done.
        const auto runUntil = [&](int ticks, const auto &done) {
            for (const int limit = tick + ticks; tick < limit;) {
                view.Run(1);
                ++tick;

                if (done()) {
                    return true;
                }
            }
            return false;
        };
        if (h) {
            levelName = Entity(sample::REACH_LEVEL_NAME) != nullptr;
            for (const std::string &folder : {view.Folder(), std::filesystem::current_path().string()}) {
                if (std::filesystem::exists(folder + "/" + sample::kReachDictionaryFile)) {
                    dictionaryFile = folder;
                }
            }
            auto *teleporter = static_cast<FPSTeleporter *>(Entity(sample::REACH_TELEPORTER));
            const RzDrawableAtomic *pad = teleporter ? teleporter->Atomic() : nullptr;
            const RzMeshSet *meshes = pad && pad->geometry ? pad->geometry->meshSet : nullptr;
            stripped = meshes && (meshes->flags & RZ_MESHSET_TRISTRIP) != 0;
            run(walk - tick);

            // The teleporter, walking up to its pad from 25 units up the
            // course, facing the start.
            Put(*h, sample::kReachTeleporter[0], sample::kReachTeleporter[2] + 25.0f, 2.0f * kFacingPlusX);
            const Vector3 d = {sample::kReachDestination[0], 0.0f, sample::kReachDestination[2]};
            teleported = runUntil(90, [&] {
                const Vector3 p = h->Position();
                return std::hypot(p.x - d.x, p.z - d.z) < 8.0f;
            });
            sentTo = h->Position();
            sentHeading = h->heading;

            // The pickup, hurt.
            Put(*h, 70.0f, sample::kReachPickup[2], kFacingPlusX);
            maxHealth = h->maxHealth;
            h->health = healthBefore = 0.5f * h->maxHealth;
            runUntil(90, [&] { return h->health > healthBefore; });
            healthAfter = h->health;
            run(2);
            pickupGone = Entity(sample::REACH_PICKUP) == nullptr;

            // The post answers, then the plate, twice.
            AskThePost(&asker);
            postAnswers = asker.seen.size();
            if (!asker.seen.empty() && asker.seen[0].data) {
                postWait = static_cast<FPSPathNode *>(asker.seen[0].data)->WaitTicks();
            }
            const CCommandHandler *iconEntity = Entity(sample::REACH_PLATE_ICON);
            iconBefore = iconEntity && static_cast<const Hud *>(iconEntity)->IsVisible();
            for (int pass = 0; pass < 2; ++pass) {
                Put(*h, 70.0f, sample::kReachPlate[2], kFacingPlusX);
                runUntil(90, [&] { return h->Position().x > sample::kReachPlate[0] + 12.0f; });
            }
            run(2);
            plateGone = Entity(sample::REACH_PLATE) == nullptr;
            postGone = Entity(sample::REACH_PATH_POST) == nullptr;
            iconShown = iconEntity && static_cast<const Hud *>(iconEntity)->IsVisible();
            plateFired = plateWatcher.seen.size();
            asker.seen.clear();
            AskThePost(&asker);
            postAnswersAfter = asker.seen.size();

            // The ways onto the reach from the course: each walk ends 40
            // onto its floor; a step of more than 5 units in a tick is a
            // teleport.
            for (const WayIn &way : kWaysIn) {
                const float fromZ = sample::kCourseZ + way.fromZ, toZ = sample::kCourseZ + way.toZ;
                Put(*h, way.fromX, fromZ, std::atan2(way.toX - way.fromX, toZ - fromZ));
                WalkedIn walked;
                Vector3 last = h->Position();
                walked.reached = runUntil(240, [&] {
                    const Vector3 p = h->Position();
                    walked.sent = walked.sent || std::hypot(p.x - last.x, p.z - last.z) > 5.0f;
                    last = p;
                    return p.x >= way.toX;
                });
                walked.at = h->Position();
                waysIn.push_back(walked);
            }

            // The secret, walking at it from 25 units.
            Put(*h, sample::kReachSecret[0] - 25.0f, sample::kReachSecret[2], kFacingPlusX);
            secretGone = runUntil(90, [&] { return Entity(sample::REACH_SECRET) == nullptr; });

            // A shot at the crate's face from 15 before it.
            RzAffineMatrix muzzle;
            RzAffineMatrixSetIdentity(&muzzle);
            muzzle.right = {0.0f, 0.0f, -1.0f};
            muzzle.at = {1.0f, 0.0f, 0.0f};
            muzzle.pos = {sample::kReachCrate[0] - 15.0f, sample::kReachCrate[1], sample::kReachCrate[2]};
            RzAffineMatrixMarkChanged(&muzzle);
            // Out of the way: towards the wall behind the start, clear of the
            // save point at the course's right edge.
            Put(*h, 60.0f, sample::kReachPlate[2], 2.0f * kFacingPlusX);
            FireBullet(&muzzle, h, 600.0f, 3, 0, 0, 0.01f, 6, 0);
            run(10);
            if (auto *bomb = static_cast<ShrapnelBomb *>(Entity(sample::REACH_SHRAPNEL))) {
                shrapnelState = bomb->Body().State();
                triangles = bomb->Body().ActiveTriangles();
                tetras = bomb->Body().ActiveTetras();
                burstAt = bomb->Body().Origin();
                burstRadius = bomb->Body().Radius();
            }

            // The walks on the reach, each held on at its end: a step of
            // more than 5 units in a tick is a teleport. Every fourth tick
            // is drawn: particles age only in a drawn frame, and the dust
            // of so many undrawn steps would empty the pool the button's
            // ring below draws from.
            for (std::size_t i = 0; i < reachWalks.size(); ++i) {
                const ReachWalk &w = reachWalks[i];
                run(reachWalkTicks[i] - tick);
                Put(*h, w.x, sample::kCourseZ + w.z, w.facing);
                Walked one;
                Vector3 last = h->Position();
                one.farthest = last;
                for (int t = 0; t < kReachWalkStand + kReachWalkTicks; ++t) {
                    view.DrawTicks(t % 4 == 0);
                    run(1);
                    const Vector3 p = h->Position();
                    if (!one.sent && std::hypot(p.x - last.x, p.z - last.z) > 5.0f) {
                        one.sent = true;
                        one.sentFrom = last;
                    }
                    one.farthest = {std::max(one.farthest.x, p.x), 0.0f, std::min(one.farthest.z, p.z)};
                    last = p;
                }
                walked.push_back(one);
            }
            view.DrawTicks(false);

            // The button beside the start, faced from 12 before it.
            run(stand - tick);
            const float *start = sample::kHeroStart;
            Put(*h, start[0] + 30.0f, start[2] + 40.0f - 12.0f, 0.0f);
            run(press - tick);
            int freeBefore = ParticleFreeCount();
            while (tick < end && boom.points.empty()) {
                freeBefore = ParticleFreeCount();
                run(1);
                heroButtonState = h->state == HERO_STATE_BUTTON ? 1 : heroButtonState;
            }
            freeDrop = freeBefore - ParticleFreeCount();
            booms = boom.points;
            if (RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr) {
                const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
                cameraAt = {m->pos.x, m->pos.y, m->pos.z};
                cameraAhead = {m->at.x, m->at.y, m->at.z};
            }

            // The banner, from before it on the course's side and off to
            // its side, where its billow shows, and from behind it on the
            // other side: one frame each drawn and read back.
            auto *banner = static_cast<CEntityClump *>(Entity(sample::REACH_BANNER));
            RzDrawableAtomic *atomic = banner && banner->Clump() ? GetClumpFirstAtomic(banner->Clump()) : nullptr;
            RzPolyGeometry *g = atomic ? atomic->geometry : nullptr;
            bannerFound = g && g->meshSet && g->meshSet->meshCount == 1 && g->prelit;
            if (bannerFound) {
                onPatchPipeline = atomic->pipeline && atomic->pipeline == RzpPatchPipeline(RzpPatchPipelinePlain);
                const float *b = sample::kReachBanner;
                const struct {
                    Vector3 eye, target;
                    const char *png;
                } kBannerViews[] = {
                    {{b[0] - 16.0f, b[1] + 9.0f, b[2] - 18.0f}, {b[0] - 1.0f, b[1] + 8.0f, b[2]}, "heroreach_banner.png"},
                    {{b[0] + 16.0f, b[1] + 9.0f, b[2] + 18.0f},
                     {b[0] + 1.0f, b[1] + 8.0f, b[2]},
                     "heroreach_banner_back.png"},
                };
                for (const auto &bannerView : kBannerViews) {
                    const bool first = &bannerView == &kBannerViews[0];
                    view.Look(bannerView.eye, bannerView.target);
                    view.Run(1);
                    const fwtest::Shot shot = view.Shoot(bannerView.png);
                    // The LOD the plug-in's default callback takes from the
                    // banner's depth in the view (the same from both sides).
                    const RzAffineMatrix *world = RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic));
                    RzV3d inView = {0, 0, 0};
                    RzV3dApplyToPoints(&inView, &world->pos, 1, &MainCamera->viewMatrix);
                    const RzInt32 n = RzpPatchLodOfDepth(RzpPatchGetLodRange(), inView.z);
                    const RzMaterialMesh &mesh = RzMeshSetMeshes(g->meshSet)[0];
                    for (RzUInt32 at = 0; at + 16 <= mesh.indexCount; at += 16) {
                        MiddleSeen seen;
                        seen.middle = MiddleOf(g, mesh.indices + at);
                        if (first) {
                            ++(seen.middle.triangle ? trianglePatches : quadPatches);
                        }
                        RzV3d p = {0, 0, 0};
                        RzV3dApplyToPoints(&p, &seen.middle.position, 1, world);
                        if (!shot.Empty() && fwtest::ScreenPointOf({p.x, p.y, p.z}, &seen.x, &seen.y) &&
                            seen.x >= 0 && seen.y >= 0 && seen.x < shot.width && seen.y < shot.height) {
                            seen.pixel = shot.At(seen.x, seen.y);
                        }
                        middles.push_back(seen);
                    }
                    if (!first) {
                        continue;
                    }
                    const std::uint32_t side = static_cast<std::uint32_t>(n + 1);
                    expectedVertices = static_cast<std::uint32_t>(quadPatches) * side * side +
                                       static_cast<std::uint32_t>(trianglePatches) * side * (side + 1) / 2;
                    if (g->arenaEntry) {
                        RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(g->arenaEntry);
                        recorded = true;
                        recordVertices = header->totalVertexCount;
                        recordMeshes = header->meshCount;
                        recordPrimitive = header->primitiveType;
                    }
                }
            }
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);

    EXPECT_TRUE(levelName) << "no CLevelName in the level";
    EXPECT_TRUE(dictionaryFile.empty()) << "the level wrote " << sample::kReachDictionaryFile << " in " << dictionaryFile;
    EXPECT_TRUE(stripped) << "the teleporter's pad has no triangle strips";

    ASSERT_TRUE(teleported) << "the hero ended at " << sentTo.x << ", " << sentTo.z;
    EXPECT_NEAR(sentHeading, -kFacingPlusX, 0.05f);

    EXPECT_FLOAT_EQ(healthAfter, healthBefore + 0.25f * maxHealth);
    EXPECT_TRUE(pickupGone);

    EXPECT_EQ(postAnswers, 1u);
    EXPECT_EQ(postWait, 120);
    EXPECT_EQ(plateFired, 1u) << "the plate fired other than once";
    EXPECT_FALSE(iconBefore);
    EXPECT_TRUE(iconShown);
    EXPECT_TRUE(plateGone);
    EXPECT_TRUE(postGone);
    EXPECT_EQ(postAnswersAfter, 0u);

    ASSERT_EQ(waysIn.size(), sizeof kWaysIn / sizeof kWaysIn[0]);
    for (std::size_t i = 0; i < waysIn.size(); ++i) {
        const WalkedIn &w = waysIn[i];
        EXPECT_FALSE(w.sent) << kWaysIn[i].name << ": the hero was teleported (he stands at " << w.at.x << ", "
                             << w.at.z - sample::kCourseZ << " of the course)";
        EXPECT_TRUE(w.reached) << kWaysIn[i].name << ": the hero stopped at " << w.at.x << ", "
                               << w.at.z - sample::kCourseZ << " of the course";
    }

    ASSERT_EQ(walked.size(), reachWalks.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const Walked &w = walked[i];
        const ReachWalk &way = reachWalks[i];
        EXPECT_FALSE(w.sent) << way.name << ": the hero was teleported from " << w.sentFrom.x << ", "
                             << w.sentFrom.z - sample::kCourseZ << " of the course";
        if (way.across) {
            EXPECT_GE(w.farthest.x, sample::kReachFloor[1] - 10.0f)
                << way.name << ": the hero came no further than x " << w.farthest.x;
        } else {
            EXPECT_LE(w.farthest.z, sample::kReachFloor[2] + 10.0f)
                << way.name << ": the hero came no nearer the corner than the course's z "
                << w.farthest.z - sample::kCourseZ;
        }
    }

    EXPECT_TRUE(secretGone);

    EXPECT_EQ(shrapnelState, 2);
    EXPECT_EQ(triangles, 0x3FFu);
    EXPECT_EQ(tetras, 0x3Fu);
    EXPECT_NEAR(burstAt.x, sample::kReachCrate[0], 0.5f);
    EXPECT_NEAR(burstAt.z, sample::kReachCrate[2], 0.5f);
    EXPECT_GT(burstRadius, 1.0f) << "the fragments did not fly";

    EXPECT_EQ(heroButtonState, 1) << "the hero did not press the button";
    ASSERT_EQ(booms.size(), 1u) << "the button held through set off no blast";
    const Vector3 expected = cameraAt + cameraAhead * 40.0f;
    EXPECT_LT((booms[0] - expected).Length(), 2.0f);
    EXPECT_GE(freeDrop, 28) << "the ring took too few particles";

    ASSERT_TRUE(bannerFound) << "no banner of one prelit patch mesh in the level";
    EXPECT_TRUE(onPatchPipeline) << "the banner's atomic is not on the patch pipeline";
    // Two quad patches and a triangle, each once for either side.
    EXPECT_EQ(quadPatches, 4);
    EXPECT_EQ(trianglePatches, 2);
    ASSERT_TRUE(recorded) << "the banner was not drawn through the patch pipeline";
    EXPECT_EQ(recordPrimitive, static_cast<std::uint32_t>(D3DPT_TRIANGLESTRIP));
    EXPECT_EQ(recordMeshes, 1u);
    EXPECT_EQ(recordVertices, expectedVertices) << "not tessellated at the LOD of its depth";
    for (std::size_t i = 0; i < middles.size(); ++i) {
        const MiddleSeen &m = middles[i];
        ASSERT_GE(m.x, 0) << "patch " << i << "'s middle is off the screen";
        const int seen[3] = {static_cast<int>(m.pixel >> 16 & 0xFF), static_cast<int>(m.pixel >> 8 & 0xFF),
                             static_cast<int>(m.pixel & 0xFF)};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(seen[k], m.middle.colour[k], 24.0f)
                << "patch " << i << " at " << m.x << ", " << m.y << ": 0x" << std::hex << m.pixel;
        }
    }
}

} // namespace
