// The interpreter's built-in commands, one row each:
//
//   ROW(identifier, handler, "name", "alias", ...)
//
// The identifier becomes a value of Builtin (line.h); the names, in any
// letter case, are what the line reader takes for the command (line.cc); the
// handler, a function of builtins.cc taking (const std::string& rest,
// ShellState* state), is what runs it. A built-in's name is looked up before
// any program, so a program of that name, on the machine or on the host's
// PATH, is never started in its place.
//
// Adding a built-in is a row here and its handler in builtins.cc.
#pragma once

#define COMMAND_BUILTINS(ROW)                             \
  ROW(kCd, cd_command, "cd", "chdir")                     \
  ROW(kCls, cls_command, "cls")                           \
  ROW(kCopy, copy_command, "copy")                        \
  ROW(kDel, del_command, "del", "erase")                  \
  ROW(kDir, dir_command, "dir")                           \
  ROW(kEcho, echo_command, "echo")                        \
  ROW(kExit, exit_command, "exit")                        \
  ROW(kMd, md_command, "md", "mkdir")                     \
  ROW(kPause, pause_command, "pause")                     \
  ROW(kRd, rd_command, "rd", "rmdir")                     \
  ROW(kRem, rem_command, "rem")                           \
  ROW(kRen, ren_command, "ren", "rename")                 \
  ROW(kType, type_command, "type")                        \
  ROW(kVol, vol_command, "vol")                           \
  /* DOS's other internal commands, which are not here */ \
  ROW(kBreak, not_provided, "break")                      \
  ROW(kCall, not_provided, "call")                        \
  ROW(kChcp, not_provided, "chcp")                        \
  ROW(kCtty, not_provided, "ctty")                        \
  ROW(kDate, not_provided, "date")                        \
  ROW(kFor, not_provided, "for")                          \
  ROW(kGoto, not_provided, "goto")                        \
  ROW(kIf, not_provided, "if")                            \
  ROW(kLoadHigh, not_provided, "lh", "loadhigh")          \
  ROW(kPath, not_provided, "path")                        \
  ROW(kPrompt, not_provided, "prompt")                    \
  ROW(kSet, not_provided, "set")                          \
  ROW(kShift, not_provided, "shift")                      \
  ROW(kTime, not_provided, "time")                        \
  ROW(kTruename, not_provided, "truename")                \
  ROW(kVer, not_provided, "ver")                          \
  ROW(kVerify, not_provided, "verify")

// The most names a row may give (its name and its aliases).
#define COMMAND_BUILTIN_NAMES_MAX 2
