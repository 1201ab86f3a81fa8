// The process and its environment.
#pragma once

#include <optional>
#include <string>

namespace twin {

// The value of the variable called name; nullopt when it is not set.
std::optional<std::string> environmentValue(const std::string& name);

// The value of the first variable whose name equals name without regard to
// ASCII letter case (DOS names its variables in any case); nullopt when
// there is none.
std::optional<std::string> environmentValueAnyCase(const std::string& name);

// This process's id (for names of temporary files that no other run takes).
int processId();

// True when the program runs with the effective user id 0 (never on Windows).
bool runningAsRoot();

}  // namespace twin
