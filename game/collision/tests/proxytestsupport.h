// Test models with collision proxies.
#ifndef PROXYTESTSUPPORT_H
#define PROXYTESTSUPPORT_H

struct RzClumpModel;

namespace proxytest {

// Gives the clump's frame one collision proxy: the tetrahedron with corners
// (0,0,0), (1,0,0), (0,1,0), (0,0,1). Needs the user-data plug-in. False
// when memory ran out.
bool TagWithProxy(RzClumpModel *clump);

} // namespace proxytest

#endif
