// Program entry: start-up, the chunk loop and the end of the run.
#pragma once

int run_trevo(int argc, char** argv);
