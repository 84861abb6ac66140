// Conversions of the rules' floating values to their integer fields.
//
// The game truncates toward zero wherever it stores a computed value in an
// integer (trunc). A value past the field's range (a corrupt or extreme
// level) saturates instead of being undefined; NaN gives 0.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

template <typename T>
inline T Trunc_To(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}

inline int16_t Trunc16(double v) { return Trunc_To<int16_t>(v); }

inline int32_t Trunc32(double v) { return Trunc_To<int32_t>(v); }

// A 16-bit game value after an integer change (the field wraps as a 16-bit
// store does).
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(v); }
