#pragma once
// Deterministic pseudo-random numbers of our own, so that the generated merchant data
// is the same on every platform and standard library for one seed.
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tabrix::standin {

inline std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// One well-mixed value from several parts (seed, store index, day number, ...).
inline std::uint64_t hash_parts(std::initializer_list<std::uint64_t> parts) {
  std::uint64_t h = 0x51ed27a1c0ffee11ULL;
  for (auto p : parts) h = mix64(h ^ mix64(p));
  return h;
}

inline std::uint64_t hash_text(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a, then mixed
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return mix64(h);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return mix64(state_ += 0x9e3779b97f4a7c15ULL); }
  // Uniform whole number in [low, high], both included.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(next() % span);
  }
  // True with the given chance in percent.
  bool percent(int chance) { return static_cast<int>(next() % 100) < chance; }

 private:
  std::uint64_t state_;
};

}  // namespace tabrix::standin
