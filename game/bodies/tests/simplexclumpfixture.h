// Small model clumps made in memory for the simplex and weapon tests.
#ifndef SIMPLEXCLUMPFIXTURE_H
#define SIMPLEXCLUMPFIXTURE_H

struct RzClumpModel;
struct RzFrame;

namespace physicstest {

// A clump whose child frame carries a simplex count of 1 and a text of
// seven points (a tetrahedron of the first four: (0,0,1), (0,0,0) offsets
// …, see the test of the simplex model). Null when memory is missing.
RzClumpModel *ModelWithSimplexText();
// Gives the frame the ".crc32name" of the name (the frame must have no
// user data yet). False when memory is missing.
bool NameFrame(RzFrame *frame, const char *name);

} // namespace physicstest

#endif
