// The multi-FASTA loader on arbitrary bytes: the first byte chooses between the
// in-memory loader and the stream reader (which also takes gzip data); every
// input either loads into a consistent file or ends with the loader's error.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "process_end.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "sequence/stream_reader.h"

namespace {

void check_loaded(const SeqFile& f) {
    FUZZ_CHECK(f.total > 0);
    FUZZ_CHECK(f.data.size() >= static_cast<size_t>(f.total));
    FUZZ_CHECK(f.chunk_count >= 1);
    FUZZ_CHECK(f.chunkname.size() >= static_cast<size_t>(f.chunk_count));
    FUZZ_CHECK(f.chunksize.size() >= static_cast<size_t>(f.chunk_count));
    FUZZ_CHECK(f.chunkstart.size() >= static_cast<size_t>(f.chunk_count));
    int64_t end = 0;
    for (int k = 0; k < f.chunk_count; ++k) {
        FUZZ_CHECK(f.chunksize[k] > 0);
        FUZZ_CHECK(f.chunkstart[k] >= end);  // chunks follow each other without overlap
        end = f.chunkstart[k] + f.chunksize[k];
        FUZZ_CHECK(end <= f.total);
        FUZZ_CHECK(f.chunkname[k].size() <= 1024 || (f.chunk_count == 1 && f.chunkname[k] == f.file_name));
    }
    for (int64_t i = 0; i < f.total; ++i) FUZZ_CHECK(f.data[i] < 32);
    uint64_t bases = 0, trinucs = 0;
    for (uint64_t c : f.base_count) bases += c;
    for (uint64_t c : f.trinuc_count) trinucs += c;
    FUZZ_CHECK(bases <= static_cast<uint64_t>(f.total));
    FUZZ_CHECK(trinucs <= bases);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_process_end_hook();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool through_stream = data[0] & 1;
    ++data;
    --size;
    SeqFile f;
    f.file_name = "fuzz.fa";
    try {
        if (through_stream) {
            // fmemopen refuses an empty buffer
            static const uint8_t nothing = 0;
            FILE* stream = fmemopen(const_cast<uint8_t*>(size ? data : &nothing), size, "rb");
            if (!stream) return 0;
            std::vector<uint8_t> text;
            try {
                text = read_whole_stream(f.file_name, stream);
            } catch (const ProcessEnd&) {
                std::fclose(stream);
                throw;
            }
            std::fclose(stream);
            if (size == 0) text.clear();
            CreateDataInPlace(f.file_name, std::move(text), f);
        } else {
            CreateDataFromBuffer(f.file_name, data, size, f);
        }
    } catch (const ProcessEnd& e) {
        FUZZ_CHECK(e.status == 1);
        return 0;
    }
    check_loaded(f);
    return 0;
}
