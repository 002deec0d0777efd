// The AI's step inside the hero's tick: handing the shared enemy bodies to
// the enemies that need them most (dormant ones may wake). The hero runs it
// after reading its pad and before it chooses an action, so that what it
// aims at and hits in this tick sees the bodies already handed out. The AI
// registers the step; the player only runs it and never names the enemies.
#ifndef AIHEROSTEP_H
#define AIHEROSTEP_H

typedef void (*AiHeroTickStep)();

// Registers the step (null takes it back).
void SetAiHeroTickStep(AiHeroTickStep step);
// Runs the registered step; nothing without one.
void RunAiHeroTickStep();

#endif
