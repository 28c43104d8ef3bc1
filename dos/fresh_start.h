// What a process gathers as it runs and a process that has just started
// does not have: the machine it read, the folders it found, what it read
// ahead of its standard input. A process that runs one program after another
// as if each had a process of its own (the interpreter that serves lines,
// dos/interpreter_server.h) calls start_afresh() before each, and every
// module that holds such state says, beside the state itself, how it is
// dropped:
//
//   void forget_input() { g_input = TextFile(); }
//   const dos::FreshStart g_forget_input(forget_input);
//
// so that a new piece of state is dropped by the module that adds it, not by
// a list kept elsewhere. What needs no reset: scratch storage that every use
// fills before it reads it; what cannot change while the program runs (its
// own build identity, tables computed once); and caches that are checked
// against the file they came from before each use (a folder's program
// lookups, kept with the folder's identity), since using one gives what a
// fresh read would.
#pragma once

namespace dos {

class FreshStart {
 public:
  // Adds `reset` to what start_afresh runs. REQUIRES: the object has static
  // storage duration (it is linked into a list that is never taken apart).
  explicit FreshStart(void (*reset)());
  FreshStart(const FreshStart&) = delete;
  FreshStart& operator=(const FreshStart&) = delete;

 private:
  friend void start_afresh();
  void (*reset_)();
  FreshStart* next_;
};

// Runs every reset added by a FreshStart, in the order they were added:
// afterwards this process holds what a process that has just started holds.
void start_afresh();

}  // namespace dos
