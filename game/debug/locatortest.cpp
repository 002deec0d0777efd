/*
 * Keeps a model in the world and, on each tick, walks its frame tree to count the frames that
 * carry a CRC name. The count is made afresh each time, so it follows changes to the tree.
 */
#include "locatortest.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "crcname.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateLocatorTest(const CCommandPacket &packet) { return new (std::nothrow) LocatorTest(packet); }

const CEntityClassRegistration registration("LocatorTest", CreateLocatorTest);

// The listing would go to the silent debug print, which shows nothing.
int ListFrames(RzFrame *frame) {
    int count = 0;
    // Siblings are taken by the loop and children by recursion, so the stack grows with the depth
    // of the tree, not its width. A null frame gives 0.
    for (; frame; frame = frame->next) {
        std::int32_t value = 0;
        if (FrameGetCrcName(frame, &value)) {
            RzFrameWorldMatrix(frame);
            ++count;
        }
        // Children are counted even when their parent has no name.
        count += ListFrames(frame->child);
    }
    return count;
}

} // namespace

int ClumpListCrcNames(RzClumpModel *clump) {
    RzFrame *root = clump ? RzClumpModelFrame(clump) : nullptr;
    if (!root) {
        return 0;
    }
    std::int32_t value = 0;
    int count = 0;
    if (FrameGetCrcName(root, &value)) {
        RzFrameWorldMatrix(root);
        count = 1;
    }
    // The root is handled apart because ListFrames would also walk its siblings. A named root with
    // two named children, one of them with a named child, gives 1 + 3 = 4.
    return count + ListFrames(root->child);
}

LocatorTest::LocatorTest(const CCommandPacket &packet) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    ApplySystemCommandsToClump(clump_, packet);
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

LocatorTest::~LocatorTest() {
    // Stops ticks before the model they walk is destroyed.
    UnsubscribeGameEvent(this, &runTick_);
    DestroyClump(clump_);
    clump_ = nullptr;
}

void LocatorTest::ApplyCommands(const CCommandPacket &packet) { ApplySystemCommandsToClump(clump_, packet); }

void LocatorTest::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (*eventId == runTick_) {
        locators_ = ClumpListCrcNames(clump_);
    }
}
