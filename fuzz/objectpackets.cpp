// Fuzz target: one command packet builds and configures a breakable, an
// animated breakable, an animated object and a mounted gun, which then live
// through a few ticks, a shot and a blast. Everything the input made is
// deleted afterwards.
#include <cstddef>
#include <cstdint>

#include "animated.h"
#include "animbustable.h"
#include "bulletmessage.h"
#include "bustable.h"
#include "commandpacket.h"
#include "frameloop.h"
#include "fuzzsupport.h"
#include "gameevents.h"
#include "listnode.h"
#include "stationaryweapon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, StartFramework);
    rzfuzz::InputScope scope;
    const CCommandPacket packet(data, size);
    {
        Bustable bustable(packet);
        bustable.ApplyCommands(packet);
        AnimBustable slots(packet, 1);
        slots.ApplyCommands(packet);
        Animated animated(packet, 1);
        animated.ApplyCommands(packet);
        CStationaryWeapon gun(packet);
        gun.ApplyCommands(packet);
        std::uint32_t runTick = 0;
        GameEventIdFromName(&runTick, "RunTick");
        BulletMessage ray = {};
        ray.kind = BULLET_KIND_RAY;
        ray.start = {0.25f, 0.25f, -1.0f};
        ray.end = {0.25f, 0.25f, 1.0f};
        ray.live = 1;
        BulletMessage blast = ray;
        blast.kind = BULLET_KIND_SPHERE;
        blast.sphere = 1;
        blast.end.x = 5.0f;
        blast.weaponType = 1;
        RzAffineMatrix muzzle = {};
        muzzle.right.x = muzzle.up.y = muzzle.at.z = 1.0f;
        for (int i = 0; i < 3; ++i) {
            FrameTime = 1.0f / 60;
            gun.Update(FrameTime);
            gun.PullTrigger(1, 0);
            std::int32_t fired = 0;
            gun.Fire(&muzzle, nullptr, &fired, 0, BULLET_SOURCE_OTHER);
            SendGameEvent(&runTick, nullptr);
            bustable.TestBulletMessage(&ray);
            slots.TestBulletMessage(&ray);
            gun.TestBulletMessage(&ray);
            slots.TestBulletMessage(&blast);
            gun.TestBulletMessage(&blast);
        }
    }
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    return 0;
}
