// The one pseudo-random sequence of the whole run: the 4.3BSD additive
// feedback generator of type 3 (31 words, separation 3), never seeded, so
// every run shows the same motion. Our own copy, so that the sequence does
// not depend on the host C library.
#pragma once

#include <cstdint>

// Next number of the shared sequence, 0 .. 2^31 - 1.
int32_t bsd_random();

// Puts the generator back at its start-up state. Only the host (between
// independent runs in one process) and tests call this; the demo never does.
void bsd_random_reset();
