// Random numbers that come out the same on every platform for a given seed.
//
// std::mt19937 is defined bit for bit by the standard, but the std distributions are not, so
// every number drawn here is made from the engine's raw 32-bit output by this class's own
// arithmetic.
#pragma once

#include <cstdint>
#include <random>

class Random {
  public:
    explicit Random(std::uint32_t seed) : engine(seed) {}

    std::uint32_t next32() { return static_cast<std::uint32_t>(engine()); }
    // Uniform in [low, high]; low must not be above high.
    std::uint32_t between(std::uint32_t low, std::uint32_t high);
    std::uint8_t byte() { return static_cast<std::uint8_t>(next32() >> 24); }
    std::uint16_t word() { return static_cast<std::uint16_t>(next32() >> 16); }
    // True with probability 1 / n.
    bool oneIn(std::uint32_t n) { return between(1, n) == 1; }

  private:
    std::mt19937 engine;
};
