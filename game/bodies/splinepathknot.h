// "SplinePathKnot": one knot of a named spline path, placed by the frame of
// a marker model that stays out of sight. Knots with the same path
// name form one path in the order they joined it.
#ifndef SPLINEPATHKNOT_H
#define SPLINEPATHKNOT_H

#include <cstdint>

#include "commandhandler.h"
#include "plcore/bamatrix.h"

struct RzClumpModel;
class SplinePath;
struct SplineKnot;

// The "SplinePathKnot" section.
enum SplinePathKnotCommand : std::uint32_t {
    SPLINE_PATH_KNOT_PATH = 0,    // the path's name: the knot leaves its old path and joins this one
    SPLINE_PATH_KNOT_CLOSED = 1,  // the path's closed flag
    SPLINE_PATH_KNOT_VALUE = 2,
    SPLINE_PATH_KNOT_EVENT = 3,  // an event name, stored in the knot
};

class SplinePathKnot : public CCommandHandler {
public:
    // Creates the marker model from the packet's attached clump and takes
    // it out of its world at once.
    explicit SplinePathKnot(const CCommandPacket &packet);
    // Leaves its path (a path left with no knots is destroyed), then
    // destroys the model.
    ~SplinePathKnot() override;

    // "CSystemCommands" 1 moves the knot (its value becomes 1.0); then the
    // "SplinePathKnot" section.
    void ApplyCommands(const CCommandPacket &packet) override;

    // The path of this knot's name; null without a name.
    SplinePath *GetPath() const;
    // The knot's world matrix. Without a model (level data always gives
    // one) the knot keeps its matrix itself: identity until a
    // "CSystemCommands" matrix arrives; the answer is then false.
    bool GetMatrix(RzAffineMatrix *out) const;
    // Places the knot; false without a model (the kept matrix changes).
    bool SetMatrix(const RzAffineMatrix *matrix);

    float GetValue() const { return value_; }
    std::uint32_t GetEventId() const { return eventId_; }

private:
    // This knot's record in its path: the path's knot nearest to where this
    // knot stands (the array moves on every change, so never kept).
    SplineKnot *FindOwnKnot() const;
    void JoinPath(const char *name);

    RzClumpModel *clump_ = nullptr;
    char *pathName_ = nullptr;
    float value_ = 1.0f;
    std::uint32_t eventId_ = 0;
    RzAffineMatrix ownMatrix_;
};

#endif
