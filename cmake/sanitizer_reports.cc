// Linked into every target of a sanitizer build (cmake -DSANITIZE=ON).
//
// The programs under test run as children of the tests, often with an
// environment of the test's own making and with their standard error
// unread, and a failure status is sometimes what a test expects. So a
// sanitizer report must not depend on ASAN_OPTIONS reaching the child or on
// its exit status: each report goes to a file of its own under
// SANITIZER_REPORT_DIR (report.<pid>), and `make check-sanitize` counts
// them after the test run.
#ifndef SANITIZER_REPORT_DIR
#error "SANITIZER_REPORT_DIR names the folder for the reports"
#endif

#define SANITIZER_REPORT_OPTIONS "log_path=" SANITIZER_REPORT_DIR "/report"

extern "C" const char* __asan_default_options() {
  return SANITIZER_REPORT_OPTIONS;
}
extern "C" const char* __ubsan_default_options() {
  return SANITIZER_REPORT_OPTIONS ":print_stacktrace=1";
}
extern "C" const char* __lsan_default_options() {
  return SANITIZER_REPORT_OPTIONS;
}
