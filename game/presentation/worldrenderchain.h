// A world renderer's link in the chain of render messages: it draws on the
// message named by its render-message command, whose data is the camera,
// and then passes the same camera on through the message named by its
// output command, on which the next renderer (or the HUD) draws. The world
// renderers (TorvoWorld, transRender, LcWorld) number these commands alike.
#ifndef WORLDRENDERCHAIN_H
#define WORLDRENDERCHAIN_H

#include <cstdint>

#include "eventhandler.h"
#include "messageref.h"

class CCommandEntry;
struct RzCamera;

enum WorldRenderChainCommand : std::uint32_t {
    WORLD_RENDER_MESSAGE = 0,   // name: the message to render on
    WORLD_RENDER_OUTPUT = 1,    // name: the message that passes the camera on
    WORLD_RENDER_PRIORITY = 2,  // int: the low 16 bits are the render link's priority
};

class WorldRenderChain {
public:
    // One of the three commands above for the handler; false (nothing done)
    // for any other command. A new render message keeps the priority of the
    // handler's link (0xFFFF when it had none).
    bool ApplyCommand(CEventHandler &handler, const CCommandEntry &entry);

    // When the message is the render message: render (the camera of its
    // data), then the same data goes out on the output message when one is
    // named; true. False for any other message.
    template <class Render> bool HandleMessage(const CMessage *message, Render render) {
        if (!message->entry || message->entry != render_.GetEntry()) {
            return false;
        }
        render(static_cast<RzCamera *>(message->data));
        if (output_.IsRegistered()) {
            BroadcastMessage(CMessage{output_.GetEntry(), message->data});
        }
        return true;
    }

    // Unlinks the handler from the render message and drops both messages.
    void Release(CEventHandler &handler);

private:
    CMessageRef render_;
    CMessageRef output_;
};

#endif
