#pragma once

#include <cstdint>

namespace korvalen {

// The program's uniform generator in [0, 1): a 24-bit linear congruential generator with a fixed
// starting state, so an unseeded run draws the same sequence every time.
class RandomGenerator {
public:
    float next();
    // Mixes the seed's bits into the state, as the clock-based seeding of the scan needs.
    void randomize(double seed);

private:
    std::uint32_t state_ = 0x50000;
};

}  // namespace korvalen
