// trevo as a library: searches two files and prints each alignment's fields.
// Built against an install (for a PREFIX outside the loader's paths, export
// PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig first; the rpath then finds the library):
//   libdir=$(pkg-config --variable=libdir trevo)
//   c++ -std=c++17 library_search.cpp $(pkg-config --cflags --libs trevo) -Wl,-rpath,$libdir -o library_search
//   ./library_search dwv.fasta vdv1.fasta -E 1e-5
#include <trevo/trevo.h>

#include <cstdio>
#include <string>
#include <vector>

// Exits with 2 on too few arguments. Building the options, searching and printing share one try
// block, so a trevo::Error thrown by any of them is reported the same way.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s query.fa subject.fa [options of trevo]\n", argv[0]);
        return 2;
    }
    try {
        // Everything after the two file names is passed on as options: with "-E 1e-5" argc is 5
        // and the vector holds two strings; with argc 3 it is empty.
        const trevo::Options options(std::vector<std::string>(argv + 3, argv + argc));
        const trevo::Result result = trevo::search(options, trevo::Input::file(argv[1]), trevo::Input::file(argv[2]));
        for (size_t i = 0; i < result.size(); ++i) {
            const trevo::Alignment a = result.at(i);
            // The casts give printf exactly the type %lld expects, whatever integer type the
            // fields have.
            std::printf("%s\t%lld\t%lld\t%c\t%s\t%lld\t%lld\t%d\t%.3g\t%.2g\t%.2f\t%s\n", a.query_name.c_str(),
                        static_cast<long long>(a.query_start), static_cast<long long>(a.query_end), a.strand,
                        a.subject_name.c_str(), static_cast<long long>(a.subject_start),
                        static_cast<long long>(a.subject_end), a.score, a.bit_score, a.evalue, a.identity,
                        a.cigar.c_str());
        }
        // Warnings go to stderr so that stdout holds only the tab-separated rows.
        for (const std::string& w : result.warnings()) std::fprintf(stderr, "%s\n", w.c_str());
    } catch (const trevo::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return e.status();
    }
}
