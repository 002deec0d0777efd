// The stand-ins of enemycombat.h for enemy parts that come later.
#include "enemycombat.h"

void EnemySay(Cenemy1 *, int) {}
