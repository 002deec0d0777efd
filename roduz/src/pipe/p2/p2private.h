// What only the pipeline module's sources share: the two-ended scratch space
// of a closing pipeline, the dependency chasing entry point and the helpers
// it shares with the pipeline code.
#ifndef P2PRIVATE_H
#define P2PRIVATE_H

#include "pipe/p2/p2define.h"
#include "pipe/p2/p2renderstate.h"

// Records in the private block are aligned to the pointer size.
#define RZ_RENDER_BLOCK_ALIGN (sizeof(void *))
inline std::size_t RzRenderBlockAlign(std::size_t size) { return RZ_ALIGN_UP(size, RZ_RENDER_BLOCK_ALIGN); }

// Free space of a closing pipeline's private block between an upward and a
// downward pointer: final tables are taken upward, transient records downward.
struct RzRenderScratch {
    RzUInt8 *up;
    RzUInt8 *down;
};

// A request rounded up to the pointer size; null with 0x80000013 when it
// would cross the other end.
void *RzRenderScratchUp(RzRenderScratch *scratch, std::size_t size);
void *RzRenderScratchDown(RzRenderScratch *scratch, std::size_t size);

// Position of a cluster among a definition's clusters of interest, or -1.
RzInt32 RzRenderNodeDefClusterIndex(const RzRenderNodeDef *def, const RzRenderClusterDef *cluster);
// Validity (RzRenderValidity) of a cluster on output `output` of a definition.
RzUInt32 RzRenderNodeDefValidity(const RzRenderNodeDef *def, const RzRenderClusterDef *cluster, RzUInt32 output);

// Number of distinct cluster definitions among the clusters of interest of
// all the pipeline's nodes (null references are not counted).
RzUInt32 RzRenderPipelineClusterCount(const RzRenderPipeline *pipeline);

// Bytes of scratch the dependency chasing may take for a pipeline with that
// many distinct clusters, beyond the nodes, their packed outputs and their
// sort records.
std::size_t RzRenderDependencySpace(const RzRenderPipeline *pipeline, RzUInt32 clusterCount);

// Chases the dependencies of a pipeline whose nodes are sorted and whose
// outputs are packed, filling its slot count, packet, input requirements and
// every node's slot tables and private data from the scratch space. Returns 0,
// or the error code (29, 30, 31, 32, 0x80000013), which it has raised.
RzInt32 RzRenderDependencyChase(RzRenderPipeline *pipeline, RzRenderScratch *scratch);

// Sorts fixed-size records by an unsigned pointer-sized key at keyOffset,
// ascending.
void RzRenderSortByKey(void *records, RzUInt32 count, RzUInt32 recordSize, RzUInt32 keyOffset);

// The module's default render-state record while the engine context is
// allocated and the module is registered; else null.
RzRenderStateRecord *RzRenderPipelineDefaultStateRecord(void);

#endif
