// An object that a breakable can switch off once it has taken two thirds
// of its maximum damage: level data hands one to a breakable as the data of
// the breakable's store event.
#ifndef SWITCHABLE_H
#define SWITCHABLE_H

class CSwitchable {
public:
    virtual ~CSwitchable() = default;
    // Switches the object off (what that means is the object's own).
    virtual void SwitchOff() = 0;
};

#endif
