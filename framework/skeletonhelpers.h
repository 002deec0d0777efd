// Animation skeletons of skinned models: the bind pose the skin was made in.
#ifndef SKELETONHELPERS_H
#define SKELETONHELPERS_H

struct RzpHAnimSkeleton;
struct RzpSkinData;

// Puts the skeleton into the skin's bind pose. A skeleton without a matrix
// array (RzpHAnimNoMatrices) is attached to its frames and each node's frame
// gets its bind pose relative to its parent node (the root's: the inverse of
// its inverse bind matrix); otherwise the skeleton works in local space and
// its matrices become the inverses of the inverse bind matrices, one per
// bone. Nothing for a null skeleton or skin; nodes beyond the skin's bones
// are left alone.
void SetSkeletonToBindPose(RzpHAnimSkeleton *skeleton, const RzpSkinData *skin);

#endif
