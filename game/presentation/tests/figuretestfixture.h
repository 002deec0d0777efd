// A started framework with what the generated figures (the hero, the
// enemies, the skinned arm) need to be read from a level stream: the world
// module, the framework's and the renderer's extensions, the animation
// toolkit and the skeleton, skin, user-data and LOD plug-ins.
#ifndef FIGURETESTFIXTURE_H
#define FIGURETESTFIXTURE_H

#include <gtest/gtest.h>

#include "baworld.h"
#include "fwtestfixture.h"
#include "renderextensions.h"
#include "rzphanim.h"
#include "rzpmatfx.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "systemcommands.h"

namespace figuretest {

class FigureTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
        ASSERT_TRUE(RenderExtensionsAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RzpLodAtmAttach());
        // The level stream's clumps get their environment-map frames from the
        // material effects plug-in, which the game's engine always has.
        ASSERT_TRUE(RzpMatFxAttach());
    }
};

} // namespace figuretest

#endif
