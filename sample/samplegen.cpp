// Writes a folder of sample data for the game program (samplecontent.h).
//
// Usage: samplegen [output folder]   (default: the current folder)
#include <cstdio>
#include <string>

#include "baworld.h"
#include "rzphanim.h"
#include "rzpmatfx.h"
#include "rzppatch.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztestengine.h"
#include "rztanim.h"
#include "samplecontent.h"

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    // The world and clump writers use the engine's own writers: an engine on
    // the test driver, with the world module for geometries and the material
    // effects for the mirrored cube, the patch plug-in for the reach's
    // banner, and the animation toolkit, skeleton and skin plug-ins for the
    // skinned arm and its clip, is enough.
    if (!rztest::StartEngine(rztest::EngineOptions(), [] {
            RzBspWorldModuleAttach();
            RzpMatFxAttach();
            RzpPatchAttach();
            RzpUserDataAttach();
            RztAnimAttach();
            RzpHAnimAttach();
            RzpSkinAttach();
        })) {
        std::fprintf(stderr, "samplegen: the engine did not start\n");
        return 1;
    }
    bool ok = sample::WriteSampleData(folder);
    rztest::StopEngine();
    if (!ok) {
        std::fprintf(stderr, "samplegen: could not write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
