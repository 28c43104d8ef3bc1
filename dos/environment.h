// Changing this process's environment, which every program it starts from
// then on inherits (get_env in process.h reads it).
#pragma once

namespace dos {

// Sets the variable to the value; false when the host has no room for it.
[[nodiscard]] bool set_env(const char* name, const char* value);
// Removes the variable (nothing when it is not set).
void unset_env(const char* name);

}  // namespace dos
