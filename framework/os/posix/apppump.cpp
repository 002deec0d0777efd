/*
 * Has no messages to pump; true while no close is requested.
 */
#include "appshell.h"

bool AppPumpMessages() { return AppCloseRequested == 0; }
