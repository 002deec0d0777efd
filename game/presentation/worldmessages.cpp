/*
 * Keeps the ids of the world render's events in one function-local static that starts as zeros,
 * and fills it from the event names on request.
 */
#include "worldmessages.h"

#include "gameevents.h"

WorldMessageIds &WorldMessages() {
    static WorldMessageIds ids = {};
    return ids;
}

void WorldMessagesInit() {
    WorldMessageIds &ids = WorldMessages();
    // The first id stands for the whole set, so it doubles as the marker that the names were
    // resolved. An id added to the structure needs its own line below, or it stays 0.
    if (ids.addClumpToTransList != 0) {
        return;
    }
    GameEventIdFromName(&ids.addClumpToTransList, "AddClumpToTransList");
    GameEventIdFromName(&ids.addAtomicToTransList, "AddAtomicToTransList");
    GameEventIdFromName(&ids.removeClumpFromTransList, "RemoveClumpFromTransList");
    GameEventIdFromName(&ids.removeAtomicFromTransList, "RemoveAtomicFromTransList");
    GameEventIdFromName(&ids.addTransparentNodeToTransList, "AddTransparentNodeToTransList");
    GameEventIdFromName(&ids.removeTransparentNodeFromTransList, "RemoveTransparentNodeFromTransList");
    GameEventIdFromName(&ids.screenEfxRenderOff, "iMsgScreenEfxRenderOff");
    GameEventIdFromName(&ids.screenEfxRenderOn, "iMsgScreenEfxRenderOn");
    GameEventIdFromName(&ids.getBackgroundColor, "iMsgGetBackgroundColor");
    GameEventIdFromName(&ids.setBackgroundColor, "iMsgSetBackgroundColor");
    GameEventIdFromName(&ids.getFogColor, "iMsgGetFogColor");
    GameEventIdFromName(&ids.setFogColor, "iMsgSetFogColor");
}
