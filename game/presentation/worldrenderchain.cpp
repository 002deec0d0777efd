/*
 * Turns the chain's commands into changes of two message references and of the handler's link to
 * the render message.
 */
#include "worldrenderchain.h"

#include "commandpacket.h"

namespace {

const char kCameraType[] = "RzCamera*";

} // namespace

bool WorldRenderChain::ApplyCommand(CEventHandler &handler, const CCommandEntry &entry) {
    switch (entry.GetCommand()) {
    case WORLD_RENDER_MESSAGE: {
        // The priority has to be read before Unlink, which removes the link that holds it.
        const int priority = handler.GetLinkPriority(render_);
        handler.Unlink(render_);
        render_.Unregister();
        render_.Register(entry.GetString(), kCameraType);
        handler.Link(render_, kCameraType, static_cast<std::uint16_t>(priority < 0 ? 0xFFFF : priority));
        return true;
    }
    case WORLD_RENDER_OUTPUT:
        output_.Reregister(entry.GetString(), kCameraType);
        return true;
    case WORLD_RENDER_PRIORITY: {
        std::uint32_t priority = 0;
        // A value that does not read leaves the link alone, yet the command still counts as
        // handled. 0x10005 links at priority 5.
        if (entry.GetUInt32(&priority)) {
            handler.Unlink(render_);
            handler.Link(render_, kCameraType, static_cast<std::uint16_t>(priority & 0xFFFF));
        }
        return true;
    }
    default:
        return false;
    }
}

void WorldRenderChain::Release(CEventHandler &handler) {
    handler.Unlink(render_);
    render_.Unregister();
    output_.Unregister();
}
