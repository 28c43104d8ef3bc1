#include "tools/command/shell.h"

#include <cstring>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/process.h"
#include "dos/program_lookup.h"
#include "dos/redirect.h"
#include "dos/textfile.h"
#include "dos/this_program.h"
#include "tools/command/archivers.h"
#include "tools/command/line.h"

namespace command {

namespace {

constexpr size_t kLineMax = 1023;

// A batch file that a line of a batch file starts, to go on with.
struct BatchCall {
  bool requested = false;
  std::string host_path;
  std::vector<std::string> params;
};

int run_line_in(const std::string& line, bool last, ShellState* state, BatchCall* chain);

// Opens the target of ">" or ">>" and points standard output at it. The copy
// of standard output that puts it back afterwards is made first, so that a
// redirection that cannot be made leaves its target as it was.
int open_redirection(const Redirection& r, dos::SavedHandle* saved) {
  dos::File file;
  int rc = dos::kOk;
  const char* target = r.target.c_str();
  if (r.missing_target) {
    rc = dos::kFileNotFound;
  } else if ((rc = dos::save_handle(dos::kStdOutput, saved)) != dos::kOk) {
    // No handle left for the copy: the target is not opened at all.
  } else if (dos::is_null_device(target)) {
    rc = dos::open_null_device(&file);
  } else if (r.append) {
    rc = dos::open_update(target, &file);
    if (rc == dos::kFileNotFound) {
      rc = dos::create_file(target, &file);
    } else if (rc == dos::kOk) {
      // Text added to a DOS text file goes over its closing Ctrl-Z.
      uint64_t size = 0;
      char last = 0;
      rc = dos::file_size(&file, &size);
      if (rc == dos::kOk && size > 0 && dos::file_read_at(&file, size - 1, &last, 1) == 0 &&
          last == 0x1A)
        --size;
      if (rc == dos::kOk) rc = dos::file_seek(&file, size);
    }
  } else {
    rc = dos::create_file(target, &file);
  }
  if (rc == dos::kOk) rc = dos::redirect_handle(&file, saved);
  if (rc != dos::kOk) {
    (void)dos::close_file(&file);  // the failure above is the one to report
    dos::restore_handle(saved);
    dos::con_line("File creation error");
    return rc;
  }
  return dos::kOk;
}

struct Found {
  dos::ProgramKind kind = dos::ProgramKind::kNone;
  char host[dos::kHostPathMax];
};

bool find_in_dos_dir(const char* dos_dir, const char* name, Found* found) {
  dos::ResolvedPath r;
  if (dos::resolve_dir(dos_dir, &r) != dos::kOk) return false;
  found->kind = dos::find_program_in(r.host, name, found->host, sizeof found->host);
  return found->kind != dos::ProgramKind::kNone;
}

bool find_command(const std::string& word, Found* found) {
  if (word.find_first_of("\\/:") != std::string::npos) {
    char dir[dos::kDosPathMax], name[dos::kDosPathMax];
    dos::split_path(word.c_str(), dir, sizeof dir, name, sizeof name);
    return find_in_dos_dir(dir[0] == '\0' ? "." : dir, name, found);
  }
  if (find_in_dos_dir(".", word.c_str(), found)) return true;
  static char path_list[8192];
  if (dos::get_env("PATH", path_list, sizeof path_list) < 0) return false;
  found->kind =
      dos::probe_program_on_path(path_list, word.c_str(), found->host, sizeof found->host);
  return found->kind != dos::ProgramKind::kNone;
}

bool read_batch(const char* host_path, std::vector<std::string>* lines) {
  dos::TextFile text;
  if (dos::open_program_text(host_path, &text) != dos::kOk) return false;
  static char buf[kLineMax + 1];
  while (!dos::text_eof(&text, nullptr)) {
    size_t len = 0;
    if (dos::text_read_line(&text, buf, kLineMax, &len) != dos::kOk) break;
    lines->emplace_back(buf, len);
  }
  (void)dos::text_close(&text);  // read only: its close cannot lose anything
  return true;
}

int run_batch(std::string host_path, std::vector<std::string> params, bool last,
              ShellState* state) {
  int status = 0;
  for (;;) {
    std::vector<std::string> lines;
    if (!read_batch(host_path.c_str(), &lines)) {
      dos::con_line("Batch file missing");
      return 1;
    }
    BatchCall chain;
    for (size_t i = 0; i < lines.size() && !state->exit_requested; ++i) {
      std::string line = substitute_params(lines[i], params);
      status = run_line_in(line, last && i + 1 == lines.size(), state, &chain);
      if (chain.requested) break;
    }
    if (!chain.requested) return status;
    host_path = chain.host_path;
    params = chain.params;
  }
}

int run_program(const Command& cmd, bool last, ShellState* state, BatchCall* chain) {
  static Found found;
  if (!find_command(cmd.name, &found)) {
    dos::con_line(kBadCommand);
    return dos::kNotStartedStatus;
  }
  std::vector<std::string> words = split_words(cmd.rest);
  if (found.kind == dos::ProgramKind::kBat) {
    std::vector<std::string> params;
    params.push_back(cmd.name);
    params.insert(params.end(), words.begin(), words.end());
    if (chain == nullptr) return run_batch(found.host, params, last, state);
    chain->requested = true;
    chain->host_path = found.host;
    chain->params = params;
    return 0;
  }
  // DOS files carry no run bit; a program copied onto the machine lacks it.
  // When that fails, so does the start below, and it says so.
  if (found.kind != dos::ProgramKind::kHost) (void)dos::make_runnable(found.host);
  std::vector<const char*> args;
  for (const std::string& w : words) args.push_back(w.c_str());
  int nargs = static_cast<int>(args.size());
  // An archiver that is this very program runs here, as its start would
  // have run it, without a program start of its own.
  const dos::EntryPoint archiver = archiver_named(found.host);
  if (archiver != nullptr && dos::is_this_program(found.host)) {
    int status = 0;
    if (dos::run_entry_point(archiver, found.host, args.data(), nargs, &status, last) !=
        dos::kOk) {
      dos::con_line(kBadCommand);
      return dos::kNotStartedStatus;
    }
    return status;
  }
  if (last) {
    (void)dos::exec_program(found.host, args.data(), nargs);  // returns only when it failed
    dos::con_line(kBadCommand);
    return dos::kNotStartedStatus;
  }
  int status = 0;
  if (dos::run_program(found.host, args.data(), nargs, &status) != dos::kOk) {
    dos::con_line(kBadCommand);
    return dos::kNotStartedStatus;
  }
  return status;
}

int run_command(const Command& cmd, bool last, ShellState* state, BatchCall* chain) {
  switch (cmd.kind) {
    case CommandKind::kEmpty:
    case CommandKind::kLabel:
      return 0;
    case CommandKind::kDrive:
      return change_drive(cmd.name[0]);
    case CommandKind::kBuiltin:
      return run_builtin(cmd.builtin, cmd.rest, state);
    case CommandKind::kProgram:
      return run_program(cmd, last, state, chain);
  }
  return 1;
}

int run_line_in(const std::string& line, bool last, ShellState* state, BatchCall* chain) {
  ParsedLine parsed = parse_line(line);
  Command cmd = identify(parsed.text);
  if (cmd.kind == CommandKind::kLabel) return 0;
  dos::SavedHandle saved;
  if (parsed.output.present && open_redirection(parsed.output, &saved) != dos::kOk) return 1;
  int status = run_command(cmd, last, state, chain);
  dos::restore_handle(&saved);
  return status;
}

}  // namespace

int run_line(const std::string& line, bool last, ShellState* state) {
  return run_line_in(line, last, state, nullptr);
}

int run_input(ShellState* state) {
  dos::TextFile* input = standard_input();
  bool prompt = dos::input_is_terminal();
  static char buf[kLineMax + 1];
  int status = 0;
  while (!state->exit_requested) {
    if (prompt) {
      std::string shown = std::string(1, dos::current_drive()) + ":" + dos::current_dir(0) + ">";
      dos::con_write(shown.c_str());
    }
    if (dos::text_eof(input, nullptr)) break;
    size_t len = 0;
    if (dos::text_read_line(input, buf, kLineMax, &len) != dos::kOk) break;
    status = run_line(std::string(buf, len), false, state);
  }
  return status;
}

}  // namespace command
