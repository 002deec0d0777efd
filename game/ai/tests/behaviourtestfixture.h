// What the behaviour tests share: the script-task system up for each test,
// behaviour entities made from packets and deleted afterwards, the frame
// time put back, and game-event ids by name.
#ifndef BEHAVIOURTESTFIXTURE_H
#define BEHAVIOURTESTFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "commandpacket.h"
#include "cover.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "scripttask.h"

namespace aitest {

inline std::uint32_t IdOf(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

// A cover with no marker model (disabled, in the cover list): for tests in
// which only whether an enemy holds a cover matters.
inline std::unique_ptr<cover> CoverWithoutModel() {
    fwtest::PacketBuilder b;
    b.Class("cover");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    return std::make_unique<cover>(CCommandPacket(bytes.data(), bytes.size()));
}

class BehaviourFixture : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedFrameTime_ = FrameTime;
        FrameTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        for (CCommandHandler *made : made_) {
            delete made;
        }
        made_.clear();
        FrameTime = savedFrameTime_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    // The entity of the class made from the packet; deleted after the test
    // (or earlier through DeleteLast).
    template <class T>
    T *Create(const char *className, fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        CCommandHandler *made = CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
        made_.push_back(made);
        return static_cast<T *>(made);
    }
    void DeleteLast() {
        delete made_.back();
        made_.pop_back();
    }

    std::vector<CCommandHandler *> made_;
    float savedFrameTime_ = 0.0f;
};

} // namespace aitest

#endif
