// The enemies' ride down a level rope: the behaviour a named rope stands
// for. Its script takes the enemy to the rope's slide stop, stands it and
// asks for the rope's next behaviour.
#ifndef ROPERIDE_H
#define ROPERIDE_H

#include "aibehaviour.h"
#include "fysxrope.h"

class RopeRide : public AiBehaviour, public FysxRopeRider {
public:
    explicit RopeRide(FysxRope *rope) : rope_(rope) {}
    // Unsubscribes the behaviour's own id.
    ~RopeRide() override;

    void SetName(const char *name) override;
    // Runs the slide script on the enemy.
    void Run(Cenemy1 *enemy) override;
    // The slide script; its data is the FysxRope.
    static void SlideTask(Cenemy1 *enemy, void *rope);

    FysxRope *Rope() const { return rope_; }
    // The ride of a named rope (null: none).
    static RopeRide *Of(const FysxRope *rope) { return static_cast<RopeRide *>(rope->Rider()); }

private:
    FysxRope *rope_;
};

#endif
