// Coarse pitch for the music tests: the frequency of a signal in [from, to)
// from its first to its last rising zero crossing (interpolated), 0 with
// fewer than two crossings. openmpt123's and our renders are compared with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline double jx_test_pitch_hz(const std::vector<int16_t> &s, size_t from, size_t to, double rate = 44100) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < s.size(); i++)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / static_cast<double>(s[i - 1] - s[i]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}
