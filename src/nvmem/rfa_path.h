#pragma once
// Normalised paths of the restricted file access: absolute, components
// upper-cased, "." and ".." resolved.
#include <string>
#include <vector>

using RfaPath = std::vector<std::string>;

inline constexpr size_t kRfaPathMax = 255;

// False when the path is missing, empty, longer than kRfaPathMax, climbs
// above the root, or no base is known for a relative path.
bool rfaNormalise(const char* path, RfaPath* out);
// True when every component of `area` begins `path`.
bool rfaPathWithin(const RfaPath& path, const RfaPath& area);
std::string rfaPathText(const RfaPath& path);
