// Opening files on Windows: the name goes to stdio as it is.
#include "../../bafsysos.h"

#include <cstdio>

void *RzFileOpenOs(const RzChar *name, const RzChar *mode) { return std::fopen(name, mode); }
