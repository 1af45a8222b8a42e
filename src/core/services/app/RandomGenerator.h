#pragma once

#include <cstdint>

namespace korvalen {

// The program's uniform generator in [0, 1): a 24-bit linear congruential generator with a fixed
// starting state, so a run that never calls randomize draws the same sequence every time.
class RandomGenerator {
public:
    float next();
    // Mixes the bits of a start value (the scan passes the clock) into the state.
    void randomize(double start);

private:
    std::uint32_t state_ = 0x50000;
};

}  // namespace korvalen
