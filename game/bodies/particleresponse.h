// The collision response of particles, stick ends, sticks and fragments
// after a line query found a hit.
#ifndef PARTICLERESPONSE_H
#define PARTICLERESPONSE_H

#include <cstdint>

struct Vector3;
struct FysxLineQuery;
struct FysxThickLineQuery;

// The query ran from the particle's previous position (query start) to its
// current one (query end); both are moved through the query's pointers,
// which point at the particle's own positions.
void FysxParticleRespond(FysxLineQuery *query, int list, bool bounce);
void FysxParticleSettle(FysxLineQuery *query, int list);
void FysxStickEndRespond(FysxLineQuery *query, const Vector3 *axis, float axisWeight, int list, bool bounce);
void FysxStickRespond(FysxThickLineQuery *query);
// Line query from previous to current; on a hit responds and answers true.
bool FysxParticleCollide(Vector3 *previous, Vector3 *current, int list, bool bounce, std::int32_t flags,
                         std::uint32_t mask);

#endif
