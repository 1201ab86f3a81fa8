#pragma once

// The project's version, set once in CMakeLists.txt (project VERSION).
namespace twin {

inline constexpr const char* kVersion = TWIN_VERSION;

}  // namespace twin
