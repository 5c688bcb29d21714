/*
 * Produces the shared random sequence by adding one table word into another and returning the sum
 * without its lowest bit. Every draw changes the one generator kept here, without a lock, so
 * draws, saves and restores must not overlap between threads.
 */
#include "core/bsd_random.h"

#include <array>

namespace {

// 4.3BSD's published default state for the type 3 generator.
constexpr std::array<uint32_t, 31> kDefaultTable = {
    0x9a319039, 0x32d9c024, 0x9b663182, 0x5da1f342, 0xde3b81e0, 0xdf0a6fb5,
    0xf103bc02, 0x48f340fb, 0x7449e56b, 0xbeb1dbb0, 0xab5c5918, 0x946554fd,
    0x8c2e680f, 0xeb3d799f, 0xb11ee0b7, 0x2d436b86, 0xda672e2a, 0x1588ca88,
    0xe369735d, 0x904f35f7, 0xd7158fd6, 0x6fa6f051, 0x616e6b96, 0xac94efdc,
    0x36413f93, 0xc622c298, 0xf5a42ab8, 0x8a88d77b, 0xf5ad9d0e, 0x8999220b,
    0x27fb47b9,
};

// Front starts three words ahead of rear; both advance together, so the gap stays 3 modulo 31.
constexpr BsdRandomState kStartState{kDefaultTable, 3, 0};

BsdRandomState generator = kStartState;

}  // namespace

int32_t bsd_random()
{
    uint32_t& word = generator.table[generator.front];
    word += generator.table[generator.rear];  // modulo 2^32
    // The unsigned shift clears the top bit, so the result is never negative.
    const auto result = static_cast<int32_t>(word >> 1);
    generator.front = (generator.front + 1) % 31;
    generator.rear = (generator.rear + 1) % 31;
    return result;
}

void bsd_random_reset()
{
    generator = kStartState;
}

BsdRandomState bsd_random_state()
{
    return generator;
}

void bsd_random_restore(const BsdRandomState& state)
{
    generator = state;
    // A state from elsewhere still indexes inside the table.
    generator.front = ((state.front % 31) + 31) % 31;
    // For -1 the remainder is -1, and adding 31 gives 30.
    generator.rear = ((state.rear % 31) + 31) % 31;
}
