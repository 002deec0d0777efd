/*
 * Builds collision proxies from a model, makes them static, and rescales them on command. Each
 * scale entry is carried through to the tree at once, so a later entry in the packet replaces an
 * earlier one.
 */
#include "colproxytest.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateColProxyTest(const CCommandPacket &packet) { return new (std::nothrow) ColProxyTest(packet); }

const CEntityClassRegistration registration("ColProxyTest", CreateColProxyTest);

} // namespace

ColProxyTest::ColProxyTest(const CCommandPacket &packet) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    // Without a model Build is not called and built_ stays false.
    built_ = clump_ && proxies_.Build(clump_, nullptr);
    proxies_.SetState(2);
    proxies_.Step();
    FysxMakeProxyClumpStatic(&proxies_);
}

ColProxyTest::~ColProxyTest() {
    // The proxies are unlinked while the model they were built from still exists.
    proxies_.UnlinkFromNode();
    DestroyClump(clump_);
    clump_ = nullptr;
}

void ColProxyTest::ApplyCommands(const CCommandPacket &packet) {
    ApplySystemCommandsToClump(clump_, packet);
    for (CCommandPacketReader r(packet, "ColProxyTest"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        float scale = 0.0f;
        if (e.GetCommand() == COL_PROXY_TEST_SCALE && e.GetFloat(&scale)) {
            proxies_.SetScale(scale);
            // The order matters: the new scale is set, the proxies are stepped, and only then is
            // their place in the tree updated.
            proxies_.Step();
            proxies_.UpdateInTree();
        }
    }
}
