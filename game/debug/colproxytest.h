// "ColProxyTest": a model whose collision proxies stand static in the
// world, built without a skeleton; its command 0 scales them.
#ifndef COLPROXYTEST_H
#define COLPROXYTEST_H

#include <cstdint>

#include "commandhandler.h"
#include "proxyclump.h"

struct RzClumpModel;

// The "ColProxyTest" section.
enum ColProxyTestCommand : std::uint32_t {
    COL_PROXY_TEST_SCALE = 0,
};

class ColProxyTest : public CCommandHandler {
public:
    explicit ColProxyTest(const CCommandPacket &packet);
    ~ColProxyTest() override;
    // "CSystemCommands" on the model, then the "ColProxyTest" section.
    void ApplyCommands(const CCommandPacket &packet) override;

    ProxyClump &GetProxies() { return proxies_; }
    bool IsBuilt() const { return built_; }

private:
    RzClumpModel *clump_ = nullptr;
    ProxyClump proxies_;
    bool built_ = false;
};

#endif
