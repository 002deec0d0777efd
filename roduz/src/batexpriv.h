// Private to the texture module: its per-engine data, shared by textures,
// dictionaries and their chunks.
#ifndef BATEXPRIV_H
#define BATEXPRIV_H

#include "batexdict.h"
#include "batextur.h"
#include "plcore/bamemory.h"

struct RzNamedTextureModule {
    RzListNode dictionaries;
    RzEntryPool *texturePool;
    RzEntryPool *dictionaryPool;
    RzTextureDictionary *current;
    RzTextureLoadCallback load;
    RzTextureFindCallback find;
    RzInt32 mipLevelsOn;
    RzInt32 mipAutoGenerate;
    RzMipBuildCallback mipBuild;
    RzMipNameCallback mipName;
    RzTextureDictionary *defaultDictionary;  // made at open, deleted at close when still alive
};

// The module's data while the engine has it open, else null.
RzNamedTextureModule *RzNamedTextureModuleData(void);

#endif
