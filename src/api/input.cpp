// The inputs and options of a library search.
#include <string>
#include <vector>

#include "driver/library_search.h"
#include "sequence/codes.h"
#include "trevo/trevo.h"

namespace trevo {

Input Input::file(const std::string& path) {
    Input in;
    in.name_ = path;
    in.is_file_ = true;
    return in;
}

Input Input::text(std::string contents, const std::string& name) {
    Input in;
    in.name_ = name;
    in.contents_ = std::move(contents);
    return in;
}

Input Input::sequences(const std::vector<Sequence>& sequences, const std::string& name) {
    std::string text;
    for (const Sequence& s : sequences) {
        // a line end in a name would start a record, a '>' in the bases a header
        if (s.name.find_first_of("\r\n") != std::string::npos)
            throw Error("sequence name \"" + s.name + "\" holds a line end", 1);
        if (s.bases.find('>') != std::string::npos)
            throw Error("sequence \"" + s.name + "\" holds a '>' among its bases", 1);
        // the letters the FASTA reader accepts: a file would have them ignored
        // with a warning, a caller's sequence (a protein, say) is refused
        for (size_t k = 0; k < s.bases.size(); ++k) {
            const auto byte = static_cast<unsigned char>(s.bases[k]);
            if (code_of_byte[byte] < 0 && byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n')
                throw Error("sequence \"" + s.name + "\" holds '" + std::string(1, s.bases[k]) + "' at position " +
                                std::to_string(k + 1) + ", not a nucleotide letter (ACGTURYKMSWBDHVN)",
                            1);
        }
        text += '>';
        text += s.name;
        text += '\n';
        text += s.bases;
        text += '\n';
    }
    return Input::text(std::move(text), name);
}

Options::Options(const std::vector<std::string>& args) : args_(args) {
    try {
        check_search_options(args_);
    } catch (const SearchFailure& failure) {
        throw Error(failure.what(), failure.status());
    }
}

}  // namespace trevo
