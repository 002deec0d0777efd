// A small model carrying simplex data, as the art's user data gives it.
#ifndef SIMPLEXTESTSUPPORT_H
#define SIMPLEXTESTSUPPORT_H

struct RzClumpModel;

namespace fwtest {

// A clump whose child frame carries a count of 1 and a text of seven
// points (a tetrahedron of the first four). Needs the user-data plug-in.
RzClumpModel *ModelWithSimplexText();

} // namespace fwtest

#endif
