/*
 * Defines the program's link state and screen-buffer hand-over, shared by the UI thread and the
 * USB worker.
 */
#include "link/UsbLinkState.h"

// Starts at FindMeter, so a worker pass searches for the meter.
TLinkState LinkState{LinkStates::FindMeter};
TScreenBuffer ScreenBuffer;
