// Fuzz target: one command packet makes the enemies' death boxes
// ("enemyDeathBoxes"); every box is then read back. The entity is deleted
// afterwards.
#include <cstddef>
#include <cstdint>

#include "commandpacket.h"
#include "enemy.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fuzzsupport.h"
#include "gameevents.h"
#include "listnode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, StartFramework);
    rzfuzz::InputScope scope;
    const CCommandPacket packet(data, size);
    delete CEntityFactory::Create("enemyDeathBoxes", packet);
    float sum = 0.0f;
    for (std::int32_t d = 0; d < kEnemyAnimCount; ++d) {
        if (const Vector3 *box = EnemyDeathBox(d)) {
            for (int k = 0; k < 8; ++k) {
                sum += box[k].x + box[k].y + box[k].z;
            }
        }
    }
    static_cast<void>(sum);
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    return 0;
}
