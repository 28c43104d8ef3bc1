#include "dos/environment.h"

#include <cstdlib>

namespace dos {

bool set_env(const char* name, const char* value) {
  return ::setenv(name, value, 1) == 0;
}

void unset_env(const char* name) {
  // Fails only for a name no caller of ours passes (empty, or holding "=").
  static_cast<void>(::unsetenv(name));
}

}  // namespace dos
