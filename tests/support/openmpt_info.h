// Test fixture: reads openmpt123's `--info` report ("Duration...: 1:02.345").
// The music tests and the content check compare song lengths with it.
#pragma once
#include <cstdlib>
#include <string>

// The value after "Key...: " in the report, or "" when there is none.
inline std::string jx_test_openmpt_field(const std::string &info, const std::string &key) {
    const size_t at = info.find("\n" + key + ".");
    if (at == std::string::npos) return "";
    const size_t colon = info.find(": ", at);
    if (colon == std::string::npos) return "";
    const size_t end = info.find('\n', colon);
    return info.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2);
}

// "M:SS.sss" as seconds; -1 when the text is not of that form.
inline double jx_test_minutes_seconds(const std::string &text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return -1;
    return std::atoi(text.substr(0, colon).c_str()) * 60.0 + std::atof(text.substr(colon + 1).c_str());
}
