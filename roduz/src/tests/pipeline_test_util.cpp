/*
 * Builds small render pipelines for tests and records how they run. Defs::Make fills a definition
 * whose arrays all live in one TestDef, and Build appends a node for each definition and wires the
 * outputs. When a pipeline runs, RecordingBody logs each node into the shared Trace and Objects
 * lists and passes the object on. These lists and FailingBodies are static and nothing here
 * empties them, so entries from an earlier test stay until a caller clears them.
 */
#include "pipeline_test_util.h"

#include <gtest/gtest.h>

namespace pipetest {

namespace {

RzBool RecordingBody(RzRenderNode *node, const RzRenderCallParams *params) {
    Trace().push_back(node->def->name);
    Objects().push_back(params->object);
    // The node is logged before this check, so a failing node still appears in the trace.
    if (FailingBodies().count(node->def->name) != 0) {
        return RZ_FALSE;
    }
    return node->outputCount > 0 ? RzRenderNodeDispatch(node, 0, params) : RZ_TRUE;
}

}  // namespace

std::vector<std::string> &Trace() {
    static std::vector<std::string> trace;
    return trace;
}

std::vector<void *> &Objects() {
    static std::vector<void *> objects;
    return objects;
}

std::set<std::string> &FailingBodies() {
    static std::set<std::string> failing;
    return failing;
}

RzRenderNodeDef *Defs::Make(const std::string &name, std::vector<Out> outs, std::vector<Use> uses) {
    // A deque keeps its elements in place when it grows at the end, so definitions returned
    // earlier stay valid.
    defs_.emplace_back();
    TestDef &t = defs_.back();
    t.name = name;
    for (const Use &use : uses) {
        t.refs.push_back(RzRenderClusterRef{use.cluster, use.forcePresent ? 1u : 0u, 0});
        t.requirements.push_back(use.requirement);
    }
    for (Out &out : outs) {
        // Gives each output exactly one validity entry per use, padding a short list and cutting a
        // long one.
        out.validity.resize(uses.size(), RZ_RENDER_VALID_UNCHANGED);
        t.validity.push_back(out.validity);
    }
    for (std::size_t i = 0; i < outs.size(); i++) {
        t.outputs.push_back(RzRenderOutputSpec{"Output", t.validity[i].data(), outs[i].other});
    }
    t.def.name = t.name.c_str();
    t.def.body = RecordingBody;
    t.def.clusterCount = static_cast<RzUInt32>(t.refs.size());
    t.def.clusters = t.refs.data();
    t.def.inputRequirements = t.requirements.data();
    t.def.outputCount = static_cast<RzUInt32>(t.outputs.size());
    t.def.outputs = t.outputs.data();
    return &t.def;
}

RzRenderPipeline *Build(const std::vector<RzRenderNodeDef *> &defs, const std::vector<std::vector<RzInt32>> &wiring) {
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    if (pipeline == nullptr || RzRenderPipelineOpenEdit(pipeline) == nullptr) {
        ADD_FAILURE() << "cannot make an editable pipeline";
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    for (RzRenderNodeDef *def : defs) {
        if (RzRenderPipelineAppendNodes(pipeline, nullptr, def, nullptr) == nullptr) {
            ADD_FAILURE() << "cannot append " << def->name;
        }
    }
    // Wiring {{1}, {-1}} joins output 0 of node 0 to node 1. Only i is bounded, so a row must not
    // exceed its node's outputs.
    for (std::size_t i = 0; i < wiring.size() && i < pipeline->nodeCount; i++) {
        for (std::size_t o = 0; o < wiring[i].size(); o++) {
            pipeline->nodes[i].outputs[o] = wiring[i][o];
        }
    }
    return pipeline;
}

}  // namespace pipetest
