// Command lines run by an interpreter started once.
//
// A program that hands many lines to the interpreter pays a program start
// for each, and the start is most of what a short line costs. When the
// interpreter named by COMSPEC is a build of this system (its file carries
// the note kServeNoteName, see below), the layer starts it once, in serving
// mode, and hands it each line over a socket; the server runs the line in
// its own process, as "COMSPEC /c LINE" would run it in a process of its
// own, and answers with the exit status. run_interpreter (interpreter.h)
// asks for it; with the setting kServeSetting at "off" it never does, and
// every line is a fresh start of the interpreter.
//
// What a line gets is what a started interpreter gets: standard input,
// output and error as the caller has them at that moment, and the handles
// the caller keeps for its programs (keep_for_programs), all sent along with
// the line; the host working folder at the current DOS directory; the
// environment as it was when the server started (the server is started
// again when the caller's environment has changed since). Before each line
// the server forgets what a fresh process would not know (start_afresh,
// dos/fresh_start.h: the machine and its current directories, read again
// from the shared state; the folders resolution has found; what was read
// ahead of standard input; the count of the fault seam). What it keeps
// between lines to spare reading again (the program lookups of each PATH
// folder, whether a program file is this program, the state file's text) is
// kept with the identity of the file it came from and used only while one
// stat finds that file unchanged; the PATH folders' lookups, while the
// folder's watch has seen no change (dos/folder_watch.h), which one call
// to the kernel tells for all of them. After each line the server closes every
// handle but its own, so that nothing of the caller's (its
// console, its run lock) or of the line's outlives the line in it.
//
// A line that ends the server's process (an exit of its own, or a signal)
// ends as it would have ended its own process: the caller takes the
// server's exit status for the line's, and starts a new server for the
// next line.
#pragma once

#include "dos/process.h"

namespace dos {

// The note an interpreter that serves carries in its program file: an ELF
// note of this owner name and type, whose description names the way of
// speaking (kServeProtocol).
constexpr char kServeNoteName[] = "BAGHAUL";
constexpr unsigned kServeNoteType = 1;
constexpr char kServeProtocol[] = "serve-lines-3";

// The first argument that starts the program in serving mode, and the
// handle its socket is on then.
constexpr char kServeSwitch[] = "--serve-lines";
constexpr int kServeHandle = 3;

// Runs the line by a server for the interpreter at host path `interpreter`
// when that file carries the note; the interpreter's exit status as the
// host gives it (255 + signal for a kill) goes to *status. kOk when the
// line ran; kFileNotFound when its working folder could not be entered;
// false in *served when no server could be used (then nothing was run and
// the caller starts the interpreter as any program).
[[nodiscard]] int serve_line(const char* interpreter, const char* cwd, const char* line,
                             int* status, bool* served);

// The serving mode, for the interpreter's main: reads lines from the socket
// at kServeHandle and runs each by `interpreter` (called with argv
// {program, "/c", line}) in this process; ends when the socket closes.
[[noreturn]] void serve_lines(const char* program, EntryPoint interpreter);

}  // namespace dos
