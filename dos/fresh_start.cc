#include "dos/fresh_start.h"

namespace dos {

namespace {

// Constant-initialised, so that it is empty before any FreshStart of another
// file is made, whatever the order of their initialisation.
FreshStart* g_first = nullptr;
FreshStart* g_last = nullptr;

}  // namespace

FreshStart::FreshStart(void (*reset)()) : reset_(reset), next_(nullptr) {
  if (g_last == nullptr) {
    g_first = this;
  } else {
    g_last->next_ = this;
  }
  g_last = this;
}

void start_afresh() {
  for (const FreshStart* r = g_first; r != nullptr; r = r->next_) r->reset_();
}

}  // namespace dos
