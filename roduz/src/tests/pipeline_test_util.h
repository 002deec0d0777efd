// Node definitions for pipeline tests: a definition with its clusters of
// interest and outputs kept together at a stable address, and a recording
// node body that notes the node and hands the object on through output 0.
#ifndef PIPELINE_TEST_UTIL_H
#define PIPELINE_TEST_UTIL_H

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "pipe/p2/p2core.h"

namespace pipetest {

// What the recording bodies saw during a run: "name" per node, in order.
std::vector<std::string> &Trace();
// The object each recording body was given, in the same order.
std::vector<void *> &Objects();
// Names of nodes whose recording body fails (returns 0 without handing on).
std::set<std::string> &FailingBodies();

// A cluster of interest of a definition.
struct Use {
    const RzRenderClusterDef *cluster;
    RzUInt32 requirement;
    bool forcePresent = false;
};

// An output of a definition: validity of each cluster of interest (in the
// definition's order; missing entries are 0) and of every other cluster.
struct Out {
    RzUInt32 other = RZ_RENDER_VALID_UNCHANGED;
    std::vector<RzUInt32> validity = {};
};

struct TestDef {
    RzRenderNodeDef def{};
    std::string name;
    std::vector<RzRenderClusterRef> refs;
    std::vector<RzUInt32> requirements;
    std::vector<std::vector<RzUInt32>> validity;
    std::vector<RzRenderOutputSpec> outputs;
};

// Definitions made by a test; their addresses stay put.
class Defs {
public:
    // A definition named `name` with the recording body.
    RzRenderNodeDef *Make(const std::string &name, std::vector<Out> outs = {Out{}}, std::vector<Use> uses = {});

private:
    std::deque<TestDef> defs_;
};

// Appends one node per definition, each in its own call (so none is wired),
// and wires output o of node i to wiring[i][o] (-1 unconnected).
RzRenderPipeline *Build(const std::vector<RzRenderNodeDef *> &defs, const std::vector<std::vector<RzInt32>> &wiring);

}  // namespace pipetest

#endif
