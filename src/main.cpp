/*
 * Passes the command line to run_trevo and exits with its result.
 */
#include "driver/run.h"

int main(int argc, char** argv) { return run_trevo(argc, argv); }
