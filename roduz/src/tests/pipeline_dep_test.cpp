// Dependency chasing at pipeline close: which clusters each node needs and
// supplies, the slots they take, the continuation words and the pipeline's
// input requirements, as one table of small graphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipe/p2/p2core.h"
#include "pipeline_test_util.h"
#include "rztestsupport.h"

using pipetest::Build;
using pipetest::Out;
using pipetest::Use;

namespace {

// Cluster definitions in one array, so their addresses ascend with the index.
const int kClusterCount = 40;
// Each definition in defs points at the characters of a string in names, so the table must stay
// where it was built: a copy would have definitions that still point into the first table's
// strings.
struct ClusterTable {
    std::vector<std::string> names;
    RzRenderClusterDef defs[kClusterCount];
    ClusterTable() {
        for (int i = 0; i < kClusterCount; i++) {
            names.push_back(i == 0 ? "X" : i == 1 ? "Y" : "C" + std::to_string(i));
        }
        // The names need a loop of their own. Growing the vector may move its strings, and a short
        // string keeps its characters inside itself, so a c_str() taken during the first loop
        // could be left dangling.
        for (int i = 0; i < kClusterCount; i++) {
            defs[i] = RzRenderClusterDef{names[i].c_str(), 0, static_cast<RzUInt32>(i), 0};
        }
    }
};
// Built on first use and kept until the program ends, so a cluster has one address in all rows.
// Clusters are told apart by that address, not by name.
const ClusterTable &Clusters() {
    static const ClusterTable table;
    return table;
}
// X lies at index 0 and Y at 1, so X has the lower address. The row that lists Y before X and
// still expects "X0 Y1" depends on this.
const RzRenderClusterDef *X() { return &Clusters().defs[0]; }
const RzRenderClusterDef *Y() { return &Clusters().defs[1]; }
// There is no range check: i must stay below kClusterCount. C(0) and C(1) are X and Y again, so
// the filler clusters start at 2.
const RzRenderClusterDef *C(int i) { return &Clusters().defs[i]; }

// The first continuation word of a node that carries no cluster, with all 32 bits set.
const RzUInt32 kAll = 0xFFFFFFFFu;
const RzUInt32 U = RZ_RENDER_VALID_UNCHANGED;
const RzUInt32 V = RZ_RENDER_VALID_VALID;
const RzUInt32 I = RZ_RENDER_VALID_INVALID;

// The last two members have defaults so that rows expecting an error can stop after the wiring.
// Entry k of the wiring is the index of the node that output k leads to.
struct NodeCase {
    std::vector<Use> uses;
    std::vector<Out> outs;
    std::vector<RzInt32> wiring;
    // Expected: "<cluster><slot>" for every slot the node uses, and its
    // continuation words.
    std::string slots = "";
    // One word more than the pipeline has slots. The first covers the node as a whole, then word s
    // + 1 belongs to slot s, with bit k set if its cluster goes on through output k. X leaving
    // through the second of two outputs gives {2, 2}; a node without clusters gives kAll first and
    // 0 for the unused slot.
    std::vector<RzUInt32> continuations = {};
};

// When error is not 0 the test checks just the refusal, and slotCount, inputs and the expectations
// in the nodes are not compared.
struct DepCase {
    const char *what;
    std::vector<NodeCase> nodes;  // node 0 is the entry node
    RzUInt32 error;  // 0: closes
    RzUInt32 slotCount;
    std::string inputs;  // "<cluster><requirement>@<slot>" in table order
};

// An output's state also acts on clusters its node does not list: in "A makes X valid for B" node
// A has no uses, yet its Out{V} supplies X, so the pipeline asks for no input.
std::vector<DepCase> Cases() {
    std::vector<Use> many;
    // C2 to C33 are 32 clusters. The middle node of the last row lists them while X passes through
    // it on the way to the third node, which makes 33 there and brings error 32.
    for (int i = 2; i < 34; i++) {
        many.push_back(Use{C(i), 1});
    }
    // In the row where a cluster stops, X sits in slot 0 at node 0 and is invalid on its output. Y
    // begins at node 1 and can take slot 0 again, so one slot serves two clusters.
    return {
        {"one node requiring X",
         {{{{X(), 1}}, {}, {}, "X0", {0, 0}}},
         0, 1, "X1@0"},
        {"X passes through A to B, which requires it",
         {{{}, {Out{U}}, {1}, "X0", {1, 1}},
          {{{X(), 1}}, {}, {}, "X0", {0, 0}}},
         0, 1, "X1@0"},
        {"A makes X valid for B",
         {{{}, {Out{V}}, {1}, "X0", {1, 1}},
          {{{X(), 1}}, {}, {}, "X0", {0, 0}}},
         0, 1, ""},
        {"A invalidates X that B requires",
         {{{}, {Out{I}}, {1}},
          {{{X(), 1}}, {}, {}}},
         29, 0, ""},
        {"A invalidates X that B wants optionally",
         {{{}, {Out{I}}, {1}, "", {kAll}},
          {{{X(), 2}}, {}, {}, "", {kAll}}},
         0, 0, ""},
        {"two clusters at one node take two slots, requirements sorted by cluster",
         {{{{Y(), 1}, {X(), 1}}, {}, {}, "X0 Y1", {0, 0, 0}}},
         0, 2, "X1@0 Y1@1"},
        {"a cluster that stops frees its slot for one that begins later",
         {{{{X(), 1}}, {Out{I}}, {1}, "X0", {0, 0}},
          {{}, {Out{V}}, {2}, "Y0", {1, 1}},
          {{{Y(), 1}}, {}, {}, "Y0", {0, 0}}},
         0, 1, "X1@0"},
        {"clusters made valid on two branches are one instance where they meet",
         {{{}, {Out{U}, Out{U}}, {1, 2}, "", {kAll, 0}},
          {{}, {Out{V}}, {3}, "X0", {1, 1}},
          {{}, {Out{V}}, {3}, "X0", {1, 1}},
          {{{X(), 1}}, {}, {}, "X0", {0, 0}}},
         0, 1, ""},
        {"an optional cluster invalidated on one branch still arrives on the other",
         {{{}, {Out{U}, Out{U}}, {1, 2}, "X0", {2, 2}},
          {{}, {Out{I}}, {3}, "", {kAll, 0}},
          {{}, {Out{U}}, {3}, "X0", {1, 1}},
          {{{X(), 2}}, {}, {}, "X0", {0, 0}}},
         0, 1, "X2@0"},
        {"a definition lists one cluster twice",
         {{{{X(), 1}, {Y(), 1}, {X(), 2}}, {}, {}}},
         30, 0, ""},
        {"null cluster references are reported before duplicates",
         {{{{nullptr, 1}, {nullptr, 1}}, {}, {}}},
         31, 0, ""},
        {"more than 32 clusters meet at one node",
         {{{}, {Out{U}}, {1}},
          {many, {Out{U}}, {2}},
          {{{X(), 1}}, {}, {}}},
         32, 0, ""},
    };
}

// Gives text such as "X0 Y1", in slot order. A missing table and a null entry both mean that
// nothing is carried, so such a node gives an empty text.
std::string SlotsOf(const RzRenderPipeline *pipeline, const RzRenderNode &node) {
    std::string text;
    for (RzUInt32 s = 0; s < pipeline->slotCount; s++) {
        if (node.slotClusters != nullptr && node.slotClusters[s] != nullptr) {
            text += (text.empty() ? "" : " ") + std::string(node.slotClusters[s]->cluster->name) + std::to_string(s);
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
            // cannot stand in a function that returns a string.
            EXPECT_EQ(node.slotClusters[s]->attributes, node.slotClusters[s]->cluster->attributes);
        }
    }
    return text;
}

// Keeps the order of the pipeline's own table, so comparing the text also checks how the
// requirements are sorted. X with requirement 1 in slot 0 reads "X1@0".
std::string InputsOf(const RzRenderPipeline *pipeline) {
    std::string text;
    for (RzUInt32 i = 0; i < pipeline->inputRequirementCount; i++) {
        const RzRenderInputRequirement &r = pipeline->inputRequirements[i];
        text += (text.empty() ? "" : " ") + std::string(r.cluster->name) + std::to_string(r.requirement) + "@" +
                std::to_string(r.slot);
    }
    return text;
}

class PipelineDependencyTest : public rztest::EngineTest {};

TEST_F(PipelineDependencyTest, ChasesClustersThroughTheGraph) {
    for (const DepCase &c : Cases()) {
        SCOPED_TRACE(c.what);
        pipetest::Defs defs;
        std::vector<RzRenderNodeDef *> nodes;
        std::vector<std::vector<RzInt32>> wiring;
        for (std::size_t i = 0; i < c.nodes.size(); i++) {
            nodes.push_back(defs.Make("N" + std::to_string(i) + ".csl", c.nodes[i].outs, c.nodes[i].uses));
            wiring.push_back(c.nodes[i].wiring);
        }
        RzRenderPipeline *pipeline = Build(nodes, wiring);
        ASSERT_NE(pipeline, nullptr);
        RzRenderPipeline *closed = RzRenderPipelineCloseEdit(pipeline);
        RzErrorInfo error = rztest::TakeError();
        if (c.error != 0) {
            EXPECT_EQ(closed, nullptr);
            // Plugin 1 is the one whose numbers the rows give; the general RZ_ERR codes come with
            // plugin 0.
            EXPECT_EQ(error.pluginId, 1);
            EXPECT_EQ(static_cast<RzUInt32>(error.code), c.error);
            EXPECT_EQ(pipeline->editable, 1u);
            EXPECT_EQ(pipeline->nodeCount, c.nodes.size());
            RzRenderPipelineDelete(pipeline);
            continue;
        }
        ASSERT_EQ(closed, pipeline);
        EXPECT_EQ(static_cast<RzUInt32>(error.code), RZ_ERR_NONE);
        EXPECT_EQ(pipeline->slotCount, c.slotCount);
        EXPECT_EQ(pipeline->packet->clusterCount, c.slotCount);
        EXPECT_EQ(InputsOf(pipeline), c.inputs);
        for (std::size_t i = 0; i < c.nodes.size(); i++) {
            SCOPED_TRACE(i);
            // Closing sorts the nodes, so matching by index works because the rows wire nodes to
            // later ones. A new row must list its nodes in that order too.
            const RzRenderNode &node = pipeline->nodes[i];
            EXPECT_EQ(SlotsOf(pipeline, node), c.nodes[i].slots);
            EXPECT_EQ(std::vector<RzUInt32>(node.slotContinuations, node.slotContinuations + c.slotCount + 1),
                      c.nodes[i].continuations);
            // Every cluster of interest maps to the slot that carries it here.
            for (RzUInt32 k = 0; k < node.def->clusterCount; k++) {
                RzInt32 slot = node.inputToSlot[k];
                // A negative slot means the cluster is not carried at this node, as for B when A
                // has invalidated the X it wants optionally. Using it as an index would read
                // before the table.
                if (slot >= 0) {
                    EXPECT_EQ(node.slotClusters[slot]->cluster, node.def->clusters[k].cluster);
                }
            }
        }
        RzRenderPipelineDelete(pipeline);
    }
}

TEST_F(PipelineDependencyTest, PrivateDataIsZeroedAndAlignedForPointers) {
    pipetest::Defs defs;
    RzRenderNodeDef *a = defs.Make("A.csl", {Out{}}, {Use{X(), 1}});
    RzRenderNodeDef *b = defs.Make("B.csl", {}, {Use{Y(), 0, true}});
    // Three bytes are less than a pointer, so whatever followed them directly would be misaligned.
    a->privateDataSize = 3;  // rounded up so the next table stays aligned
    b->privateDataSize = 4 * sizeof(void *);
    RzRenderPipeline *pipeline = Build({a, b}, {{1}});
    ASSERT_EQ(RzRenderPipelineCloseEdit(pipeline), pipeline);
    for (RzUInt32 i = 0; i < 2; i++) {
        const RzRenderNode &node = pipeline->nodes[i];
        ASSERT_NE(node.privateData, nullptr);
        EXPECT_EQ(reinterpret_cast<RzUIntPtr>(node.privateData) % sizeof(void *), 0u);
        EXPECT_EQ(reinterpret_cast<RzUIntPtr>(node.slotClusters) % sizeof(void *), 0u);
        const RzUInt8 *bytes = static_cast<const RzUInt8 *>(node.privateData);
        for (RzUInt32 j = 0; j < node.def->privateDataSize; j++) {
            EXPECT_EQ(bytes[j], 0u);
        }
        // The private data lies inside the one block of the closed pipeline.
        EXPECT_GE(bytes, static_cast<const RzUInt8 *>(pipeline->privateBlock));
        // The end may equal the end of the block, since it points one past the last private byte;
        // hence less or equal.
        EXPECT_LE(bytes + node.def->privateDataSize,
                  static_cast<const RzUInt8 *>(pipeline->privateBlock) + pipeline->privateBlockSize);
    }
    RzRenderPipelineDelete(pipeline);
}

}  // namespace
