/*
 * Hands the command line to run_baghaul and exits with 0 if that returns.
 */
#include "router/router.h"

int main(int argc, char** argv) {
  run_baghaul(argc, argv);
  return 0;
}
