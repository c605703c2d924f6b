int run_trevo(int, char**) { return 0; }
