// The one pseudo-random sequence of the whole run: the 4.3BSD additive
// feedback generator of type 3 (31 words, separation 3), never seeded, so
// every run shows the same motion. Our own copy, so that the sequence does
// not depend on the host C library.
#pragma once

#include <array>
#include <cstdint>

// Next number of the shared sequence, 0 .. 2^31 - 1.
int32_t bsd_random();

// The generator's whole state: its table and the two positions in it.
struct BsdRandomState {
    std::array<uint32_t, 31> table;
    int front;
    int rear;
};

// The state now, and putting a state saved earlier back: what a host needs to
// play a scene again from where the sequence stood at its start.
BsdRandomState bsd_random_state();
void bsd_random_restore(const BsdRandomState& state);

// Puts the generator back at its start-up state. Only the host (between
// independent runs in one process) and tests call this; the demo never does.
void bsd_random_reset();
