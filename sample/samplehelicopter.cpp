// The game level's gunship (see samplehelicopter.h).
#include "samplehelicopter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bageomet.h"
#include "bamateri.h"
#include "fxanim.h"
#include "fxclump.h"
#include "plcore/rzcrc32.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "samplefigure.h"
#include "samplelocomotion.h"
#include "sampleparticles.h"
#include "samplephysics.h"
#include "sampleuserdata.h"

namespace sample {

namespace {

const float kCourseStartZ = kHeroStart[2] - 32.0f;  // the course's origin along z
const float kLoopSeconds = 4.0f;

// "AnimBustable" commands of slot 0.
constexpr std::uint32_t kBustableActive = 0;
constexpr std::uint32_t kBustableAnimation = 6;
constexpr std::uint32_t kBustableLoop = 7;

// "helicopter" commands.
constexpr std::uint32_t kWindowStart = 0;  // animation frames (30 a second)
constexpr std::uint32_t kWindowEnd = 1;
constexpr std::uint32_t kFireRate = 3;
constexpr std::uint32_t kAimCone = 4;
constexpr std::uint32_t kSpread = 5;
constexpr std::uint32_t kFiring = 7;
constexpr std::uint32_t kStartFireEvent = 8;
constexpr std::uint32_t kStopFireEvent = 9;
constexpr std::uint32_t kReportEvent = 10;
constexpr std::uint32_t kReportFrame = 11;

// "BasicEmitter" commands.
constexpr std::uint32_t kEmitterBurstEvent = 1;
constexpr std::uint32_t kEmitterRate = 5;
constexpr std::uint32_t kEmitterSpeed = 6;
constexpr std::uint32_t kEmitterCone = 7;
constexpr std::uint32_t kEmitterLifeCurve = 15;
constexpr std::uint32_t kEmitterManaged = 22;


// The gunship: the clump's frame takes the placement; under it the body
// bone (node 0) with the rotor bone (node 1) 3 above it, and the two gun
// pods 8 ahead of the body's middle, either side, facing ahead (+z). The
// pods hang off the clump's frame, outside the skeleton.
Bytes HelicopterClumpChunk() {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!material) {
        return {};
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    rzfix::ClumpFixture clump;
    clump.frames.resize(3);
    clump.frames[1].parent = 0;
    clump.frames[1].extensions = {rzfix::SkeletonExtension(0, {{0, 0}, {1, RzpHAnimNodePop}})};
    clump.frames[2].parent = 1;
    clump.frames[2].pos = {0.0f, 3.0f, 0.0f};
    clump.frames[2].extensions = {rzfix::SkeletonExtension(1)};
    clump.frames.push_back(NamedFrame("fire", 0, {-3.0f, -1.5f, 8.0f}));
    clump.frames.push_back(NamedFrame("fire1", 0, {3.0f, -1.5f, 8.0f}));
    const struct {
        RzInt32 frame;
        RzV3d lo, hi;
        RzRGBA colour;
    } parts[] = {
        {1, {-4.0f, -2.5f, -6.0f}, {4.0f, 2.5f, 9.0f}, {70, 90, 60, 255}},      // cabin
        {1, {-1.0f, -1.0f, -18.0f}, {1.0f, 1.0f, -6.0f}, {70, 90, 60, 255}},    // tail boom
        {2, {-14.0f, 0.0f, -0.6f}, {14.0f, 0.4f, 0.6f}, {40, 40, 40, 255}},     // rotor
        {3, {-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, 0.0f}, {30, 30, 30, 255}},      // its right pod ("fire", −x)
        {4, {-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, 0.0f}, {30, 30, 30, 255}},      // its left pod ("fire1", +x)
    };
    bool ok = true;
    for (const auto &part : parts) {
        RzPolyGeometry *g = ColouredBox(part.lo, part.hi, part.colour, material);
        ok = ok && g;
        if (g) {
            clump.geometries.push_back(g);
            rzfix::AtomicFixture atomic;
            atomic.frameIndex = part.frame;
            atomic.geometryIndex = static_cast<RzInt32>(clump.geometries.size() - 1);
            clump.atomics.push_back(atomic);
        }
    }
    Bytes bytes = ok ? rzfix::ClumpChunk(clump) : Bytes();
    for (const RzPolyGeometry *g : clump.geometries) {
        RzPolyGeometryRelease(const_cast<RzPolyGeometry *>(g));
    }
    RzSurfaceMaterialRelease(material);
    return bytes;
}

// The hover: the body bobs a unit up and back over the loop while the rotor
// turns once a second. After the two keys at time 0, each key comes in the
// order of its node's previous key, as the interpolator reads them.
Bytes HoverClipChunk() {
    std::vector<rzfix::KeyFixture> body = {{0, 0.0f},
                                           {0, 0.5f * kLoopSeconds, {0, 0, 0, 1}, {0.0f, 1.0f, 0.0f}},
                                           {0, kLoopSeconds}};
    std::vector<rzfix::KeyFixture> rotor = {{1, 0.0f, {0, 0, 0, 1}, {0.0f, 3.0f, 0.0f}}};
    // A quarter turn about y at each step (keys 90° apart interpolate the
    // short way round).
    const int steps = static_cast<int>(kLoopSeconds) * 4;
    for (int i = 1; i <= steps; ++i) {
        const float half = 0.25f * 3.14159265f * static_cast<float>(i);
        rotor.push_back({1, static_cast<float>(i) * 0.25f, {0.0f, std::sin(half), 0.0f, std::cos(half)},
                         {0.0f, 3.0f, 0.0f}});
    }
    std::vector<std::pair<float, rzfix::KeyFixture>> later;
    for (const std::vector<rzfix::KeyFixture> *track : {&body, &rotor}) {
        for (std::size_t i = 1; i < track->size(); ++i) {
            later.push_back({(*track)[i - 1].time, (*track)[i]});
        }
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<rzfix::KeyFixture> keys = {body[0], rotor[0]};
    for (const auto &k : later) {
        keys.push_back(k.second);
    }
    RztAnimClip *clip = rzfix::PlainClip(kLoopSeconds, keys);
    if (!clip) {
        return Bytes();
    }
    Bytes bytes = rzfix::ClipChunk(clip);
    RztAnimClipDelete(clip);
    return bytes;
}

} // namespace

const float kHelicopterPosition[3] = {60.0f, kCourseGround + 120.0f, kCourseStartZ + 250.0f};
// x 15..55 and 100..125 along the course: from every point of it the line
// from either pod to the hero's aim point, spread and all, stays within the
// pods' 0.8 rad, and the box keeps clear of the pole (x 10) and the
// enemies' rows (x −26..−8).
const float kHelicopterZoneCentre[3] = {35.0f, kCourseGround + 10.0f, kCourseStartZ + 112.5f};
const float kHelicopterZoneHalf[3] = {20.0f, 25.0f, 12.5f};
// Facing the hero's start across the course.
const float kHelicopterTurn = std::atan2(kHeroStart[0] - 60.0f, kHeroStart[2] - (kCourseStartZ + 250.0f));

bool AddHelicopter(LevelWriter &level, std::int32_t firstId) {
    const Bytes model = HelicopterClumpChunk();
    const Bytes clip = HoverClipChunk();
    if (model.empty() || clip.empty()) {
        return false;
    }
    level.Embedded("helicopter", "helicopter-model", "rzID_CLUMP", model);
    level.Embedded("HELI_hover", "helicopter-hover", "rzID_HANIMANIMATION", clip);
    level.CreateEntity(PacketWriter()
                           .Class("helicopter")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "helicopter-model")
                           .Raw(1, TurnedPlacement(kHelicopterPosition[0], kHelicopterPosition[1],
                                                   kHelicopterPosition[2], kHelicopterTurn))
                           .Class("AnimBustable")
                           .Text(kBustableAnimation, "HELI_hover")
                           .Int(kBustableLoop, 1)
                           .Int(kBustableActive, 1)
                           .Class("helicopter")
                           .Float(kWindowStart, 15.0f)
                           .Float(kWindowEnd, 105.0f)
                           .Float(kFireRate, 2.0f)
                           .Float(kAimCone, 0.8f)
                           .Float(kSpread, 0.3f)
                           .Int(kFiring, 0)
                           .Text(kStartFireEvent, "HelicopterGunOn")
                           .Text(kStopFireEvent, "HelicopterGunOff")
                           .Text(kReportEvent, "HelicopterAt")
                           .Text(kReportFrame, "fire")
                           .Finish());
    // The dust under the gun: an idle emitter that puffs a few slow brown
    // motes up wherever "dustSmoke" says, fading over a second.
    const Bytes dust = LifeCurve({{0x8C6E4AA0u, 0.0f, 1.5f, 0.0f, 0.9f},
                                  {0x8C6E4A50u, 0.5f, 3.0f, 0.0f, 0.9f},
                                  {0x8C6E4A00u, 1.0f, 4.0f, 0.0f, 0.9f}});
    level.CreateEntity(PacketWriter()
                           .Class("BasicEmitter")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kHelicopterPosition[0], kCourseGround, kHelicopterPosition[2]))
                           .Class("BasicEmitter")
                           .Text(kEmitterBurstEvent, "dustSmoke")
                           .Float(kEmitterRate, 3.0f * 60.0f)  // three a burst
                           .Float(kEmitterSpeed, 6.0f)
                           .Float(kEmitterCone, 80.0f)
                           .Raw(kEmitterLifeCurve, dust)
                           .Int(kEmitterManaged, 0)
                           .Finish());
    return true;
}

void AddHelicopterGunZone(LevelWriter &level, std::int32_t id) {
    level.CreateEntity(HiddenBoxTrigger(id, kHelicopterZoneCentre, kHelicopterZoneHalf, "HelicopterGunOn",
                                        "HelicopterGunOff"));
}

} // namespace sample
