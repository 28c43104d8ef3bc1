/*
 * Passes the command line to run_baghaul, whose result becomes the exit status.
 */
#include "router/router.h"

int main(int argc, char** argv) {
  return run_baghaul(argc, argv);
}
