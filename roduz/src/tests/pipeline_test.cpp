// Rendering pipelines: the module, building from node definitions, closing,
// node lookup, node callbacks, running, nested runs, live packets and
// replacing nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pipe/p2/p2core.h"
#include "pipeline_test_util.h"
#include "rztestsupport.h"

using pipetest::Build;
using pipetest::FailingBodies;
using pipetest::Objects;
using pipetest::Out;
using pipetest::Trace;
using pipetest::Use;

namespace {

// Takes rendering pipelines through their life: nodes are appended while a pipeline is editable,
// closing sorts and initialises them, running passes control from body to body, and deleting gives
// the definitions back. The bodies that the definitions come with log their calls in Trace and
// Objects and fail when FailingBodies names them. Tests that need other behaviour install free
// functions, which share gCallbacks, gNested or gPacket with the test, so those records must be
// reset before the close or run they observe. Most refusals are checked twice over, by the error
// raised and by the pipeline being unchanged.
class PipelineTest : public rztest::EngineTest {
protected:
    // The three logs outlive a test, so names left by an earlier one would show up in the next
    // test's comparison, and a leftover failing body would break its runs.
    void SetUp() override {
        rztest::EngineTest::SetUp();
        Trace().clear();
        Objects().clear();
        FailingBodies().clear();
    }

    // Follows the order of the node array, which is how the tests see the effect of sorting and of
    // appending.
    std::vector<std::string> NodeNames(const RzRenderPipeline *pipeline) {
        std::vector<std::string> names;
        for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
            names.push_back(pipeline->nodes[i].def->name);
        }
        return names;
    }

    // One list per node with the target of each output, where -1 marks an output that leads
    // nowhere. A node without outputs gives an empty list.
    std::vector<std::vector<RzInt32>> Wiring(const RzRenderPipeline *pipeline) {
        std::vector<std::vector<RzInt32>> wiring;
        for (RzUInt32 i = 0; i < pipeline->nodeCount; i++) {
            const RzRenderNode &node = pipeline->nodes[i];
            // With a null table the count is replaced by 0, so begin and end are equal and nothing
            // is read.
            wiring.emplace_back(node.outputs, node.outputs + (node.outputs != nullptr ? node.outputCount : 0));
        }
        return wiring;
    }

    // A member of the fixture, so the definitions are still there when a test deletes its
    // pipelines at its end; deleting lowers the counts kept in them.
    pipetest::Defs defs;
};


void ExpectNoError() { rztest::ExpectError(0, RZ_ERR_NONE); }

void ExpectDefaults(const RzRenderStateRecord &r) {
    EXPECT_EQ(r.flags, 7u);
    EXPECT_EQ(r.shadeMode, 2u);
    EXPECT_EQ(r.sourceBlend, 5u);
    EXPECT_EQ(r.destinationBlend, 6u);
    EXPECT_EQ(r.textureRaster, nullptr);
    EXPECT_EQ(r.textureAddressU, 1u);
    EXPECT_EQ(r.textureAddressV, 1u);
    EXPECT_EQ(r.textureFilter, 2u);
    // Four channels of 255 add up to 1020, so one comparison covers the whole colour.
    EXPECT_EQ(r.borderColour.red + r.borderColour.green + r.borderColour.blue + r.borderColour.alpha, 4 * 255);
    EXPECT_EQ(r.fogKind, 0u);
    EXPECT_EQ(r.fogColour.red + r.fogColour.green + r.fogColour.blue + r.fogColour.alpha, 4 * 255);
}

TEST_F(PipelineTest, ModuleOpensOnceWithItsDefaults) {
    RzRenderPipelineModuleData *data = RzRenderPipelineModuleGetData();
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->pipelinePool, nullptr);
    EXPECT_EQ(data->maxNodes, 64u);
    ExpectDefaults(data->defaultRenderState);
    // The world pipes are part of the module's data, not a block of their own, so both addresses
    // must agree.
    EXPECT_EQ(RzWorldPipeDataGet(), &data->worldPipes);
    // The engine has opened the module already; a second open is refused.
    EXPECT_FALSE(RzRenderPipelineModuleOpen());

    RzRenderStateRecord record = {};
    EXPECT_EQ(RzRenderStateRecordGetDefault(&record), &record);
    ExpectDefaults(record);
    EXPECT_EQ(RzRenderStateRecordGetDefault(nullptr), nullptr);
    rztest::ExpectError(0, RZ_ERR_NULL_ARGUMENT);
}

// A plain TEST without the fixture, since the engine must be set up but not started here. That
// also means the test has to stop the engine itself.
TEST(PipelineModuleTest, DefaultRenderStateRefusesOtherRecordsBeforeStart) {
    rztest::EngineOptions options;
    options.start = false;
    ASSERT_TRUE(rztest::StartEngine(options));
    RzRenderStateRecord record = {};
    // Before the start there is no module data to copy defaults from, so even a valid record is
    // refused.
    EXPECT_EQ(RzRenderStateRecordGetDefault(&record), nullptr);
    EXPECT_EQ(RzRenderPipelineModuleGetData(), nullptr);
    rztest::StopEngine();
}

TEST_F(PipelineTest, ClosingEmptyAndClusterlessPipelines) {
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    ASSERT_NE(pipeline, nullptr);
    // A new pipeline is not editable. It has to be opened before nodes can be appended or it can
    // be closed.
    EXPECT_EQ(pipeline->editable, 0u);
    EXPECT_EQ(pipeline->nodes, nullptr);
    ASSERT_EQ(RzRenderPipelineOpenEdit(pipeline), pipeline);
    EXPECT_EQ(RzRenderPipelineOpenEdit(pipeline), pipeline);  // already editable
    EXPECT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    EXPECT_EQ(pipeline->editable, 0u);

    // One node whose definition has no clusters: no slots, a bare packet.
    RzRenderPipeline *single = Build({defs.Make("single.csl", {})}, {});
    ASSERT_NE(single, nullptr);
    // Taken before closing, because closing changes the size of this same block.
    std::size_t editing = single->privateBlockSize;
    ASSERT_EQ(RzRenderPipelineCloseEdit(single), single);
    EXPECT_EQ(single->editable, 0u);
    EXPECT_EQ(single->slotCount, 0u);
    ASSERT_NE(single->packet, nullptr);
    EXPECT_EQ(single->packet->clusterCount, 0u);
    EXPECT_EQ(single->packet->pipeline, single);
    EXPECT_EQ(single->inputRequirementCount, 0u);
    EXPECT_EQ(single->nodes[0].outputs, nullptr);
    EXPECT_EQ(single->nodes[0].sort, nullptr);
    EXPECT_LT(single->privateBlockSize, editing);  // shrunk to what it uses

    RzRenderPipelineDelete(pipeline);
    RzRenderPipelineDelete(single);
    RzRenderPipelineDelete(nullptr);
}

// The rows check that appending is all or nothing: a refusal part way through the array must leave
// neither nodes nor references behind.
TEST_F(PipelineTest, AppendRefusesWhatCannotBeAdded) {
    RzRenderNodeDef *plain = defs.Make("plain.csl");
    RzRenderNodeDef *noOutputs = defs.Make("end.csl", {});
    RzRenderNodeDef *outputs33 = defs.Make("wide.csl", std::vector<Out>(33));
    RzRenderNodeDef *outputs64 = defs.Make("wider.csl", std::vector<Out>(64));
    static const RzRenderClusterDef cluster = {"X.csl", 0, 0, 0};
    RzRenderNodeDef *clusters33 = defs.Make("greedy.csl", {Out{}}, std::vector<Use>(33, Use{&cluster, 1}));
    // Fills a pipeline to the module's limit of 64 nodes, so that the single definition appended
    // next is one too many.
    std::vector<RzRenderNodeDef *> sixtyFour(64, plain);

    struct Case {
        const char *what;
        bool closed;
        std::vector<RzRenderNodeDef *> before;  // appended first, must succeed
        std::vector<RzRenderNodeDef *> defs;
        RzInt32 pluginId;
        RzUInt32 code;
    };
    // Rows with plugin 0 and RZ_ERR_NONE are refused by the null result alone, without an error
    // being raised. In the last row the first new node has no output that could lead to the
    // second.
    const Case cases[] = {
        {"pipeline not open", true, {}, {plain}, 1, 52},
        {"first definition null", false, {}, {nullptr, plain}, 0, RZ_ERR_NONE},
        {"more than 64 nodes", false, sixtyFour, {plain}, 1, 42},
        {"33 outputs", false, {}, {plain, outputs33}, 1, 41},
        {"33 clusters of interest", false, {}, {clusters33}, 1, 40},
        {"as many outputs as nodes", false, {}, {outputs64}, 1, 41},
        {"no output to wire the next node from", false, {}, {noOutputs, plain, plain}, 0, RZ_ERR_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzRenderPipeline *pipeline = RzRenderPipelineNew();
        ASSERT_NE(pipeline, nullptr);
        // Left unopened, the new pipeline is not editable, which is what the first row needs for
        // its error 52.
        if (!c.closed) {
            ASSERT_NE(RzRenderPipelineOpenEdit(pipeline), nullptr);
        }
        if (!c.before.empty()) {
            ASSERT_NE(RzRenderPipelineAppendNodeArray(pipeline, nullptr, c.before.data(),
                                                      static_cast<RzUInt32>(c.before.size())),
                      nullptr);
        }
        // An arbitrary value that shows whether a refused append wrote to the index; it must come
        // back as 77.
        RzInt32 first = 77;
        EXPECT_EQ(RzRenderPipelineAppendNodeArray(pipeline, &first, c.defs.data(), static_cast<RzUInt32>(c.defs.size())),
                  nullptr);
        rztest::ExpectError(c.pluginId, c.code);
        EXPECT_EQ(first, 77);
        EXPECT_EQ(pipeline->nodeCount, c.before.size());
        // The count is one per node that names the definition. After {plain, outputs33} it must be
        // 0 although plain itself was acceptable, and in the full pipeline it stays at 64. It also
        // shows that deleting the previous row's pipeline gave its references back.
        EXPECT_EQ(plain->refCount, c.before.size());
        RzRenderPipelineDelete(pipeline);
    }
    // 32 outputs is the most a definition may have.
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    ASSERT_NE(RzRenderPipelineOpenEdit(pipeline), nullptr);
    EXPECT_NE(RzRenderPipelineAppendNodes(pipeline, nullptr, defs.Make("many.csl", std::vector<Out>(32)), nullptr),
              nullptr);
    RzRenderPipelineDelete(pipeline);
}

TEST_F(PipelineTest, AppendWiresEachNewNodeFromThePreviousOne) {
    RzRenderNodeDef *a = defs.Make("A.csl");
    RzRenderNodeDef *b = defs.Make("B.csl");
    RzRenderNodeDef *c = defs.Make("C.csl");
    RzRenderPipeline *pipeline = Build({defs.Make("first.csl")}, {});
    ASSERT_NE(pipeline, nullptr);
    RzInt32 first = -1;
    ASSERT_EQ(RzRenderPipelineAppendNodes(pipeline, &first, a, b, c, nullptr), pipeline);
    // One node was there before, so the new ones get 1, 2 and 3. A then leads to 2 and B to 3,
    // while C, the last, stays at -1.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(NodeNames(pipeline), (std::vector<std::string>{"first.csl", "A.csl", "B.csl", "C.csl"}));
    // Nothing wires the first new node from the nodes already there.
    EXPECT_EQ(Wiring(pipeline), (std::vector<std::vector<RzInt32>>{{-1}, {2}, {3}, {-1}}));
    RzRenderPipelineDelete(pipeline);
}

TEST_F(PipelineTest, CloseRefusesBadGraphsAndStaysEditable) {
    RzRenderNodeDef *a = defs.Make("A.csl");
    RzRenderNodeDef *b = defs.Make("B.csl");
    RzRenderNodeDef *c = defs.Make("C.csl");
    struct Case {
        const char *what;
        std::vector<RzRenderNodeDef *> nodes;
        std::vector<std::vector<RzInt32>> wiring;
        RzUInt32 entry;
        RzUInt32 code;
    };
    // In the loop row A leads to B, B to C and C back to B. B waits for C and C for B, so neither
    // can be placed after A.
    const Case cases[] = {
        {"second node without input", {a, b}, {{-1}, {-1}}, 0, 34},
        {"entry node with an input", {a, b}, {{1}, {0}}, 0, 36},
        {"entry node out of range", {a, b}, {{1}, {-1}}, 2, 36},
        {"loop behind the entry node", {a, b, c}, {{1}, {2}, {1}}, 0, 28},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RzRenderPipeline *pipeline = Build(k.nodes, k.wiring);
        ASSERT_NE(pipeline, nullptr);
        // Set by hand after building. In the third row 2 is one past the last of two nodes.
        pipeline->entryNode = k.entry;
        EXPECT_EQ(RzRenderPipelineCloseEdit(pipeline), nullptr);
        rztest::ExpectError(1, k.code);
        EXPECT_EQ(pipeline->editable, 1u);
        // The whole wiring must survive the failed attempt, so that the caller can correct it and
        // close again.
        EXPECT_EQ(Wiring(pipeline), k.wiring);
        // The use counts follow initialised nodes. They stay at 0 because these graphs are refused
        // without leaving a node initialised.
        EXPECT_EQ(a->useCount + b->useCount + c->useCount, 0u);
        RzRenderPipelineDelete(pipeline);
    }
    RzRenderPipeline *closed = RzRenderPipelineNew();
    EXPECT_EQ(RzRenderPipelineCloseEdit(closed), nullptr);
    rztest::ExpectError(1, 52);
    EXPECT_EQ(RzRenderPipelineCloseEdit(nullptr), nullptr);
    rztest::ExpectError(0, RZ_ERR_NULL_ARGUMENT);
    RzRenderPipelineDelete(closed);
}

TEST_F(PipelineTest, CloseSortsNodesTopologically) {
    // A feeds C and B; B feeds C: C waits until both inputs are placed.
    RzRenderNodeDef *a = defs.Make("A.csl", {Out{}, Out{}});
    RzRenderNodeDef *b = defs.Make("B.csl");
    RzRenderNodeDef *c = defs.Make("C.csl", {});
    // Built as B 0, C 1, A 2, with A leading to C by its first output and to B by its second.
    // Sorted as A 0, B 1, C 2, A's list turns from {1, 0} into {2, 1}: the targets are renumbered,
    // but the outputs keep their order.
    RzRenderPipeline *pipeline = Build({b, c, a}, {{1}, {}, {1, 0}});
    ASSERT_NE(pipeline, nullptr);
    pipeline->entryNode = 2;
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    EXPECT_EQ(pipeline->entryNode, 0u);
    EXPECT_EQ(NodeNames(pipeline), (std::vector<std::string>{"A.csl", "B.csl", "C.csl"}));
    EXPECT_EQ(Wiring(pipeline), (std::vector<std::vector<RzInt32>>{{2, 1}, {2}, {}}));

    // Reopening keeps the sorted nodes and their wiring.
    ASSERT_EQ(RzRenderPipelineOpenEdit(pipeline), pipeline);
    EXPECT_EQ(Wiring(pipeline), (std::vector<std::vector<RzInt32>>{{2, 1}, {2}, {}}));
    // A has two outputs, so this reads past its count. An editable node has spare entries, and
    // they must read as unwired.
    EXPECT_EQ(pipeline->nodes[0].outputs[2], -1);
    RzRenderPipelineDelete(pipeline);
}

TEST_F(PipelineTest, NodeNamedIsCaseSensitiveAndSearchesBehindTheGivenNode) {
    const char *name = "nodeD3D9AtomicAllInOne.csl";
    RzRenderPipeline *pipeline = Build({defs.Make(name), defs.Make("other.csl"), defs.Make(name, {})}, {{1}, {2}});
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    // Neither a valid index nor -1, so the first lookup shows that a miss writes -1.
    RzInt32 index = 5;
    EXPECT_EQ(RzRenderPipelineNodeNamed(pipeline, "NODED3D9ATOMICALLINONE.CSL", nullptr, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(RzRenderPipelineNodeNamed(pipeline, name, nullptr, &index), &pipeline->nodes[0]);
    EXPECT_EQ(index, 0);
    // The search starts after the node given, so passing the last hit finds the next: null gives
    // node 0, node 0 gives node 2, and node 2 gives none.
    EXPECT_EQ(RzRenderPipelineNodeNamed(pipeline, name, &pipeline->nodes[0], &index), &pipeline->nodes[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(RzRenderPipelineNodeNamed(pipeline, name, &pipeline->nodes[2], &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(RzRenderPipelineNodeNamed(pipeline, nullptr, nullptr, &index), nullptr);
    EXPECT_EQ(RzRenderPipelineNodeNamed(nullptr, name, nullptr, nullptr), nullptr);
    RzRenderPipelineDelete(pipeline);
}

// Node callbacks that count their calls and fail where the test says.
struct CallbackLog {
    std::string failAt;  // "<node name> <callback>"
    std::vector<std::string> calls;
};
CallbackLog gCallbacks;

// The call is logged before the result is decided, so the failing callback itself appears in the
// list. A result of false is what makes the close fail.
bool Note(const RzRenderNodeDef *def, const char *what) {
    std::string call = std::string(def->name) + " " + what;
    gCallbacks.calls.push_back(call);
    return call != gCallbacks.failAt;
}
RzBool DefInit(RzRenderNodeDef *def) { return Note(def, "init"); }
// Terminating cannot fail, so the result of Note is dropped here and in NodeTerm.
void DefTerm(RzRenderNodeDef *def) { Note(def, "term"); }
RzBool NodeInit(RzRenderNode *node) { return Note(node->def, "nodeInit"); }
void NodeTerm(RzRenderNode *node) { Note(node->def, "nodeTerm"); }
RzBool Configure(RzRenderNode *node, RzRenderPipeline *) { return Note(node->def, "configure"); }

TEST_F(PipelineTest, FailedInitialisationLeavesPipelineEditable) {
    RzRenderNodeDef *a = defs.Make("A.csl");
    RzRenderNodeDef *b = defs.Make("B.csl", {});
    for (RzRenderNodeDef *def : {a, b}) {
        def->init = DefInit;
        def->term = DefTerm;
        def->nodeInit = NodeInit;
        def->nodeTerm = NodeTerm;
        def->configure = Configure;
    }
    struct Case {
        const char *failAt;
        std::vector<std::string> calls;
    };
    // Closing initialises from the last node to the first, the definition before its node, and
    // configures afterwards. A failure undoes just the steps that succeeded, in reverse: when A's
    // nodeInit fails, A gets term but no nodeTerm, while B gets both. When B's own init fails
    // there is nothing to undo.
    const Case cases[] = {
        {"B.csl init", {"B.csl init"}},
        {"A.csl nodeInit",
         {"B.csl init", "B.csl nodeInit", "A.csl init", "A.csl nodeInit", "A.csl term", "B.csl nodeTerm",
          "B.csl term"}},
        {"B.csl configure",
         {"B.csl init", "B.csl nodeInit", "A.csl init", "A.csl nodeInit", "B.csl configure", "A.csl nodeTerm",
          "A.csl term", "B.csl nodeTerm", "B.csl term"}},
    };
    // One pipeline goes through all the rows, so each failed close must leave it fit for the next
    // attempt.
    RzRenderPipeline *pipeline = Build({a, b}, {{1}});
    ASSERT_NE(pipeline, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failAt);
        gCallbacks = CallbackLog{c.failAt, {}};
        EXPECT_EQ(RzRenderPipelineCloseEdit(pipeline), nullptr);
        EXPECT_EQ(gCallbacks.calls, c.calls);
        EXPECT_EQ(pipeline->editable, 1u);
        EXPECT_EQ(NodeNames(pipeline), (std::vector<std::string>{"A.csl", "B.csl"}));
        EXPECT_EQ(Wiring(pipeline)[0][0], 1);
        EXPECT_EQ(a->useCount + b->useCount, 0u);
    }
    // With nothing failing it closes; reopening and deleting terminate again.
    gCallbacks = CallbackLog{};
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    EXPECT_EQ(a->useCount + b->useCount, 2u);
    // Drops the calls made by closing, so that the list holds just those of the reopening.
    gCallbacks.calls.clear();
    ASSERT_EQ(RzRenderPipelineOpenEdit(pipeline), pipeline);
    // Reopening terminates from the first node to the last, the reverse of initialisation.
    // Deleting a closed pipeline goes from the last to the first, as the list further down
    // expects, so node callbacks cannot rely on one order for both.
    EXPECT_EQ(gCallbacks.calls,
              (std::vector<std::string>{"A.csl nodeTerm", "A.csl term", "B.csl nodeTerm", "B.csl term"}));
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    gCallbacks.calls.clear();
    RzRenderPipelineDelete(pipeline);
    EXPECT_EQ(gCallbacks.calls,
              (std::vector<std::string>{"B.csl nodeTerm", "B.csl term", "A.csl nodeTerm", "A.csl term"}));
    EXPECT_EQ(a->useCount + b->useCount + a->refCount + b->refCount, 0u);
}

TEST_F(PipelineTest, RunHandsTheObjectThroughTheNodes) {
    RzRenderPipeline *pipeline =
        Build({defs.Make("A.csl"), defs.Make("B.csl"), defs.Make("C.csl", {})}, {{1}, {2}});
    ASSERT_NE(pipeline, nullptr);

    // An editable pipeline is refused without running a node.
    int object = 0;
    EXPECT_EQ(RzRenderPipelineRun(pipeline, &object, RZ_FALSE), nullptr);
    rztest::ExpectError(0, RZ_ERR_BAD_STATE);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(RzRenderPipelineRun(nullptr, &object, RZ_FALSE), nullptr);
    rztest::ExpectError(0, RZ_ERR_NULL_ARGUMENT);

    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    EXPECT_EQ(RzRenderPipelineRun(pipeline, &object, RZ_FALSE), pipeline);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A.csl", "B.csl", "C.csl"}));
    // The same pointer reaches all three bodies.
    EXPECT_EQ(Objects(), (std::vector<void *>(3, &object)));
    EXPECT_EQ(RzRenderPipelineCurrent(), nullptr);

    // A failing node fails the run.
    Trace().clear();
    FailingBodies().insert("B.csl");
    EXPECT_EQ(RzRenderPipelineRun(pipeline, &object, RZ_FALSE), nullptr);
    // B is in the trace because its body was entered before it failed; C is missing because
    // nothing was handed on to it. The body raised no error, and the run does not add one.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A.csl", "B.csl"}));
    ExpectNoError();
    RzRenderPipelineDelete(pipeline);
}

TEST_F(PipelineTest, RunResetsTheHeapOnlyWhenAskedAndDirty) {
    RzRenderPipeline *pipeline = Build({defs.Make("A.csl", {})}, {});
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    RzRenderHeap *heap = RzRenderHeapGetGlobal();
    void *first = RzRenderHeapAlloc(heap, 64);
    // This block lies between the first one and the free rest and stays in use. Without it,
    // freeing the first would merge the two and leave one free entry instead of two.
    ASSERT_NE(RzRenderHeapAlloc(heap, 64), nullptr);
    RzRenderHeapFree(heap, first);  // a second free entry
    ASSERT_EQ(heap->freeUsed, 2u);

    EXPECT_EQ(RzRenderPipelineRun(pipeline, nullptr, RZ_FALSE), pipeline);
    EXPECT_EQ(heap->dirty, 1u);
    EXPECT_EQ(heap->freeUsed, 2u);
    EXPECT_EQ(RzRenderPipelineRun(pipeline, nullptr, RZ_TRUE), pipeline);
    EXPECT_EQ(heap->dirty, 0u);
    EXPECT_EQ(heap->freeUsed, 1u);
    // One free block again, although the second allocation was not freed by hand: 4096 bytes less
    // 96 for three headers of 32, those of the two sentinels and of the block itself.
    EXPECT_EQ(heap->freeTable[0].size, 4096u - 96);
    RzRenderPipelineDelete(pipeline);
}

// Outer node body of the nested-run test: runs the inner pipeline, then
// carries on with the outer run.
struct NestedRun {
    RzRenderPipeline *inner = nullptr;
    bool failFirst = false;  // mark the outer run failed before the inner run
    RzRenderPipeline *currentAfterInner = nullptr;
    RzRenderPipeline *innerResult = nullptr;
} gNested;

RzBool NestingBody(RzRenderNode *node, const RzRenderCallParams *params) {
    if (gNested.failFirst) {
        // Done before the inner run, so that the mark has to survive both the start and the end of
        // that run.
        RzRenderPipelineMarkFailed();
    }
    // No heap reset is asked for, since the outer run is still under way and shares the global
    // heap.
    gNested.innerResult = RzRenderPipelineRun(gNested.inner, params->object, RZ_FALSE);
    // Read at once after the inner run, while the outer one is still going: it must name the outer
    // pipeline again, not the inner one and not null.
    gNested.currentAfterInner = RzRenderPipelineCurrent();
    return RzRenderNodeDispatch(node, 0, params);
}

TEST_F(PipelineTest, NestedRunRestoresTheOuterRunState) {
    RzRenderNodeDef *nesting = defs.Make("outer.csl");
    // Takes the place of the body that writes to the trace, which is why "outer.csl" is missing
    // from the expected traces.
    nesting->body = NestingBody;
    RzRenderPipeline *outer = Build({nesting, defs.Make("after.csl", {})}, {{1}});
    RzRenderPipeline *inner = Build({defs.Make("inner.csl", {})}, {});
    ASSERT_EQ(RzRenderPipelineCloseEdit(outer), outer);
    ASSERT_EQ(RzRenderPipelineCloseEdit(inner), inner);
    gNested = NestedRun{};
    gNested.inner = inner;

    struct Case {
        const char *what;
        bool failFirst;
        bool afterFails;
        bool succeeds;
    };
    const Case cases[] = {
        {"everything succeeds", false, false, true},
        {"outer node failed before the inner run", true, false, false},
        {"node after the inner run fails", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Trace().clear();
        FailingBodies().clear();
        if (c.afterFails) {
            FailingBodies().insert("after.csl");
        }
        gNested.failFirst = c.failFirst;
        EXPECT_EQ(RzRenderPipelineRun(outer, nullptr, RZ_FALSE), c.succeeds ? outer : nullptr);
        // Holds in all rows: the inner run reports its own success, whether the outer run has been
        // marked failed before it or fails after it.
        EXPECT_EQ(gNested.innerResult, inner);
        EXPECT_EQ(gNested.currentAfterInner, outer);
        // The trace is the same in all rows too, because marking a run as failed does not stop it;
        // the node after the inner run is still reached.
        EXPECT_EQ(Trace(), (std::vector<std::string>{"inner.csl", "after.csl"}));
        EXPECT_EQ(RzRenderPipelineCurrent(), nullptr);
    }
    RzRenderPipelineDelete(outer);
    RzRenderPipelineDelete(inner);
}

TEST_F(PipelineTest, ReplacingANodeKeepsADefinitionOtherPipelinesUse) {
    RzRenderNodeDef *a = defs.Make("A.csl");
    // An allocated, owned definition shared by two pipelines.
    const RzMemoryHint defHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x999);
    RzRenderNodeDef *shared = static_cast<RzRenderNodeDef *>(RzMalloc(sizeof(RzRenderNodeDef), defHint));
    ASSERT_NE(shared, nullptr);
    *shared = *defs.Make("shared.csl", {});
    // An owned definition is freed with the last node that names it, so it has to come from
    // RzMalloc and not from defs.
    shared->owned = 1;
    RzRenderPipeline *first = Build({a, shared}, {{1}});
    RzRenderPipeline *second = Build({shared}, {});
    ASSERT_EQ(RzRenderPipelineCloseEdit(first), first);
    ASSERT_EQ(RzRenderPipelineCloseEdit(second), second);
    EXPECT_EQ(shared->useCount, 2u);

    // Both reopened: no node of the definition is initialised any more.
    ASSERT_EQ(RzRenderPipelineOpenEdit(first), first);
    ASSERT_EQ(RzRenderPipelineOpenEdit(second), second);
    EXPECT_EQ(shared->useCount, 0u);

    // Replace the shared node in the first pipeline.
    RzInt32 index = -1;
    RzRenderNode *node = RzRenderPipelineNodeNamed(first, "shared.csl", nullptr, &index);
    ASSERT_NE(node, nullptr);
    // Removing the node also cuts the link to it: A's output goes back to -1. The reference count
    // falls from 2 to 1, so the definition stays.
    ASSERT_EQ(RzRenderPipelineNodeRemove(first, node), first);
    EXPECT_EQ(Wiring(first), (std::vector<std::vector<RzInt32>>{{-1}}));
    EXPECT_EQ(shared->refCount, 1u);  // still named by the second pipeline
    ASSERT_EQ(RzRenderPipelineAppendNodes(first, &index, defs.Make("replacement.csl", {}), nullptr), first);
    // Appending does not wire new nodes from those already there. Without this line the
    // replacement would have no input and closing would be refused.
    first->nodes[0].outputs[0] = index;
    ASSERT_EQ(RzRenderPipelineCloseEdit(first), first);
    ASSERT_EQ(RzRenderPipelineCloseEdit(second), second);

    EXPECT_EQ(RzRenderPipelineRun(first, nullptr, RZ_FALSE), first);
    EXPECT_EQ(RzRenderPipelineRun(second, nullptr, RZ_FALSE), second);
    // Two nodes of the first pipeline, then the one of the second. The shared definition still
    // works after its removal from the first.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A.csl", "replacement.csl", "shared.csl"}));

    EXPECT_EQ(rztest::Allocator().liveByHint.count(defHint), 1u);
    RzRenderPipelineDelete(second);  // the last node naming it: the definition goes too
    EXPECT_EQ(rztest::Allocator().liveByHint.count(defHint), 0u);
    RzRenderPipelineDelete(first);

    RzRenderPipeline *closed = Build({a}, {});
    ASSERT_EQ(RzRenderPipelineCloseEdit(closed), closed);
    EXPECT_EQ(RzRenderPipelineNodeRemove(closed, &closed->nodes[0]), nullptr);
    rztest::ExpectError(1, 52);
    RzRenderPipelineDelete(closed);
}

// Live-packet test: the first node fills two clusters and hands the packet on;
// only the cluster that continues through the output reaches the next node.
struct PacketRun {
    RzInt32 keptSlot = -1;
    RzInt32 droppedSlot = -1;
    int notOwned = 0;  // data of the kept cluster, not owned by it
    bool keptArrived = false;
    bool droppedReleased = false;
    bool tablesFollowed = false;
} gPacket;

RzBool PacketSourceBody(RzRenderNode *node, const RzRenderCallParams *params) {
    RzRenderPipeline *pipeline = RzRenderPipelineCurrent();
    RzRenderPacket *packet = pipeline->packet;
    // The packet gets this node's own tables and is marked live before it is handed on. The next
    // body checks that the continuation table has been switched to its own.
    packet->inputToSlot = node->inputToSlot;
    packet->slotContinuations = node->slotContinuations;
    packet->slotClusters = node->slotClusters;
    pipeline->packetState = RZ_RENDER_PACKET_LIVE;
    RzRenderCluster *clusters = RzRenderPacketClusters(packet);
    // The index into inputToSlot is the position in the definition's cluster list: Kept is listed
    // first, Dropped second. The slot itself is decided at close, so it is looked up rather than
    // assumed.
    gPacket.keptSlot = node->inputToSlot[0];
    gPacket.droppedSlot = node->inputToSlot[1];
    RzRenderCluster &kept = clusters[gPacket.keptSlot];
    kept.cluster = node->slotClusters[gPacket.keptSlot];
    kept.data = &gPacket.notOwned;
    // The data is an int inside gPacket, not a block of the heap, so the flag must keep the
    // release from handing it to the heap.
    kept.flags = RZ_RENDER_CLUSTER_NOT_OWNED;
    RzRenderCluster &dropped = clusters[gPacket.droppedSlot];
    dropped.cluster = node->slotClusters[gPacket.droppedSlot];
    // Without the flag this block belongs to the cluster and is freed when the cluster is dropped
    // on the way to the next node.
    dropped.data = RzRenderHeapAlloc(params->heap, 100);
    return RzRenderNodeDispatch(node, 0, params);
}

RzBool PacketSinkBody(RzRenderNode *node, const RzRenderCallParams *) {
    RzRenderPacket *packet = RzRenderPipelineCurrent()->packet;
    RzRenderCluster *clusters = RzRenderPacketClusters(packet);
    // Looks at the slots the source body remembered, so it depends on that body having run first
    // in the same run.
    gPacket.keptArrived = clusters[gPacket.keptSlot].cluster != nullptr;
    gPacket.droppedReleased =
        clusters[gPacket.droppedSlot].cluster == nullptr && clusters[gPacket.droppedSlot].data == nullptr;
    gPacket.tablesFollowed = packet->slotContinuations == node->slotContinuations;
    return RZ_TRUE;
}

TEST_F(PipelineTest, LivePacketDropsClustersThatDoNotContinue) {
    static const RzRenderClusterDef kept = {"Kept.csl", 0, 0x11, 0};
    static const RzRenderClusterDef dropped = {"Dropped.csl", 0, 0x22, 0};
    // Both clusters are present at the source, which takes two slots. The sink asks for Kept
    // alone, so Dropped has no reason to go on through the output.
    RzRenderNodeDef *source = defs.Make("source.csl", {Out{RZ_RENDER_VALID_UNCHANGED, {RZ_RENDER_VALID_VALID}}},
                                        {Use{&kept, 0}, Use{&dropped, 0, true}});
    source->body = PacketSourceBody;
    RzRenderNodeDef *sink = defs.Make("sink.csl", {}, {Use{&kept, 1}});
    sink->body = PacketSinkBody;
    RzRenderPipeline *pipeline = Build({source, sink}, {{1}});
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    ASSERT_EQ(pipeline->slotCount, 2u);

    gPacket = PacketRun{};
    EXPECT_EQ(RzRenderPipelineRun(pipeline, nullptr, RZ_TRUE), pipeline);
    EXPECT_TRUE(gPacket.keptArrived);
    EXPECT_TRUE(gPacket.droppedReleased);
    EXPECT_TRUE(gPacket.tablesFollowed);
    EXPECT_EQ(pipeline->packetState, RZ_RENDER_PACKET_DISCARDED);
    RzRenderCluster *clusters = RzRenderPacketClusters(pipeline->packet);
    // Even the cluster that reached the sink is emptied once the run is over, so nothing of it
    // carries over to the next run.
    EXPECT_EQ(clusters[gPacket.keptSlot].cluster, nullptr);
    // The dropped cluster's block went back to the heap; the kept data was not
    // the heap's and was left alone.
    RzRenderHeap *heap = RzRenderHeapGetGlobal();
    EXPECT_EQ(heap->freeUsed, 1u);
    EXPECT_EQ(heap->freeTable[0].size, 4096u - 96);
    RzRenderPipelineDelete(pipeline);
}

TEST_F(PipelineTest, BuildingSurvivesEveryAllocationFailure) {
    RzRenderNodeDef *a = defs.Make("A.csl");
    RzRenderNodeDef *b = defs.Make("B.csl", {});
    // Keeps the pool's block in use, so only this test's blocks come and go.
    RzRenderPipeline *keeper = RzRenderPipelineNew();
    // The function returns true when the build got through and false when an allocation failed on
    // the way, after giving back what it had made.
    const long calls = rztest::OutOfMemorySweep([&] {
        const long live = rztest::Allocator().liveBlocks;
        RzRenderPipeline *pipeline = RzRenderPipelineNew();
        // The chain stops at the first failure, so built covers a missing pipeline, a failed open
        // and a failed append alike.
        bool built = pipeline != nullptr && RzRenderPipelineOpenEdit(pipeline) != nullptr &&
                     RzRenderPipelineAppendNodes(pipeline, nullptr, a, b, nullptr) != nullptr;
        RzRenderPipeline *closed = built ? RzRenderPipelineCloseEdit(pipeline) : nullptr;
        if (closed != nullptr) {
            EXPECT_EQ(RzRenderPipelineRun(closed, nullptr, RZ_FALSE), closed);
            RzRenderPipelineDelete(closed);
            // Building, running and deleting must end with as many live blocks as before; the
            // number is taken anew on each pass.
            EXPECT_EQ(rztest::Allocator().liveBlocks, live);
            return true;
        }
        // A failed close leaves the pipeline open for editing, as it was.
        if (built) {
            EXPECT_EQ(pipeline->editable, 1u);
            EXPECT_EQ(Wiring(pipeline), (std::vector<std::vector<RzInt32>>{{1}, {}}));
        }
        // Reached with a null pipeline, a half-built one or one whose close failed; deleting
        // accepts them all.
        RzRenderPipelineDelete(pipeline);
        return false;
    });
    EXPECT_GT(calls, 0);  // the sweep met the allocations of the build
    RzRenderPipelineDelete(keeper);
}

}  // namespace
