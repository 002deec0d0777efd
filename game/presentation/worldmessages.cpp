#include "worldmessages.h"

#include "gameevents.h"

std::uint32_t AddClumpToTransListId = 0;
std::uint32_t AddAtomicToTransListId = 0;
std::uint32_t RemoveClumpFromTransListId = 0;
std::uint32_t RemoveAtomicFromTransListId = 0;
std::uint32_t AddTransparentNodeToTransListId = 0;
std::uint32_t RemoveTransparentNodeFromTransListId = 0;
std::uint32_t ScreenEfxRenderOffId = 0;
std::uint32_t ScreenEfxRenderOnId = 0;
std::uint32_t GetBackgroundColorId = 0;
std::uint32_t SetBackgroundColorId = 0;
std::uint32_t GetFogColorId = 0;
std::uint32_t SetFogColorId = 0;

void WorldMessagesInit() {
    if (AddClumpToTransListId != 0) {
        return;
    }
    GameEventIdFromName(&AddClumpToTransListId, "AddClumpToTransList");
    GameEventIdFromName(&AddAtomicToTransListId, "AddAtomicToTransList");
    GameEventIdFromName(&RemoveClumpFromTransListId, "RemoveClumpFromTransList");
    GameEventIdFromName(&RemoveAtomicFromTransListId, "RemoveAtomicFromTransList");
    GameEventIdFromName(&AddTransparentNodeToTransListId, "AddTransparentNodeToTransList");
    GameEventIdFromName(&RemoveTransparentNodeFromTransListId, "RemoveTransparentNodeFromTransList");
    GameEventIdFromName(&ScreenEfxRenderOffId, "iMsgScreenEfxRenderOff");
    GameEventIdFromName(&ScreenEfxRenderOnId, "iMsgScreenEfxRenderOn");
    GameEventIdFromName(&GetBackgroundColorId, "iMsgGetBackgroundColor");
    GameEventIdFromName(&SetBackgroundColorId, "iMsgSetBackgroundColor");
    GameEventIdFromName(&GetFogColorId, "iMsgGetFogColor");
    GameEventIdFromName(&SetFogColorId, "iMsgSetFogColor");
}
