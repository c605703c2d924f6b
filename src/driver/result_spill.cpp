#include "driver/result_spill.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/environment.h"
#include "base/messages.h"
#include "output/atomic_file.h"
#include "records/tuple_pool.h"

namespace {

// A record on file: its fields from left1 to reverse as they lie in memory (ints
// and floats, then one byte: no padding between them), its tuple count, then each
// tuple's right2, diag and size. Everything the formats and the sort keys read.
constexpr size_t kFieldsAt = offsetof(MA, left1);
constexpr size_t kFieldBytes = offsetof(MA, reverse) + sizeof(MA::reverse) - kFieldsAt;
static_assert(kFieldBytes == 22 * sizeof(int) + 1, "MA's fields from left1 to reverse are packed");

// What a record holds in memory: the MA and its allocation header, 24 bytes a tuple.
int64_t record_bytes(const MA* m) {
    return static_cast<int64_t>(sizeof(MA) + 16 + sizeof(tuple) * tuple_count(m->tuples));
}

// The tuples this thread released go back to the pool, where the threads that
// search take them; this thread makes none until the end.
void give_back_tuples() {
    RecordCache c = take_record_cache();
    if (c.tuples) return_tuples(TupleRange{}, c.tuples, c.last_tuple);
    c.tuples = c.last_tuple = nullptr;
    adopt_record_cache(c);
}

}  // namespace

ResultSpill::ResultSpill(const SortKeys& keys, int64_t share, std::string directory)
    : keys_(keys), share_(share), directory_(std::move(directory)) {}

ResultSpill::~ResultSpill() {
    if (file_) std::fclose(file_);
}

void ResultSpill::file_error(const char* what) const {
    fatal_error(strprintf("\n* Error : could not %s the temporary file of alignments in \"%s\" (TMPDIR): %s\n", what,
                          directory_.c_str(), std::strerror(errno)));
}

void ResultSpill::fold(ResultList& result, MA* head, MA* tail) {
    if (!head) return;
    if (!stopped_ && !folds_in_parts(keys_, has_last_ ? &last_ : nullptr, head, tail)) {
        read_back(result);
        stopped_ = true;
    }
    for (const MA* m = head;; m = m->next) {
        held_ += record_bytes(m);
        if (m == tail) break;
    }
    MergeSort_MALists(keys_, result, head, tail);
    last_ = *result.tail;
    last_.next = nullptr;
    last_.tuples = nullptr;
    has_last_ = true;
    if (!stopped_ && share_ > 0 && held_ > share_) write_run(result);
}

void ResultSpill::write_run(ResultList& result) {
    if (!file_) {
        file_ = open_unnamed_temporary(directory_);
        if (!file_) file_error("create");
    }
    if (std::fseek(file_, 0, SEEK_END) != 0) file_error("write");
    Run r;
    r.offset = static_cast<int64_t>(std::ftell(file_));
    std::vector<int> numbers;
    for (MA* m = result.head; m;) {
        MA* next = m->next;
        const auto count = static_cast<uint32_t>(tuple_count(m->tuples));
        numbers.clear();
        for (const tuple* t = m->tuples; t; t = t->next) {
            numbers.push_back(t->right2);
            numbers.push_back(t->diag);
            numbers.push_back(t->size);
        }
        if (std::fwrite(reinterpret_cast<const char*>(m) + kFieldsAt, kFieldBytes, 1, file_) != 1 ||
            std::fwrite(&count, sizeof count, 1, file_) != 1 ||
            (count > 0 && std::fwrite(numbers.data(), sizeof(int), numbers.size(), file_) != numbers.size()))
            file_error("write");
        ++r.records;
        release_MA(m);
        m = next;
    }
    if (std::fflush(file_) != 0) file_error("write");
    result.head = result.tail = nullptr;
    held_ = 0;
    runs_.push_back(r);
    give_back_tuples();
}

ResultList ResultSpill::read_run(const Run& r) {
    ResultList list;
    if (std::fseek(file_, static_cast<long>(r.offset), SEEK_SET) != 0) file_error("read");
    MA** link = &list.head;
    std::vector<int> numbers;
    for (int64_t k = 0; k < r.records; ++k) {
        auto* m = static_cast<MA*>(std::calloc(1, sizeof(MA)));
        if (!m) alloc_error("ma", "read_run");
        uint32_t count = 0;
        if (std::fread(reinterpret_cast<char*>(m) + kFieldsAt, kFieldBytes, 1, file_) != 1 ||
            std::fread(&count, sizeof count, 1, file_) != 1)
            file_error("read");
        numbers.resize(size_t{3} * count);
        if (count > 0 && std::fread(numbers.data(), sizeof(int), numbers.size(), file_) != numbers.size())
            file_error("read");
        tuple** t_link = &m->tuples;
        for (size_t i = 0; i < numbers.size(); i += 3) {
            tuple* t = CreateTuple(numbers[i], numbers[i + 1], numbers[i + 2]);
            *t_link = t;
            t_link = &t->next;
        }
        *link = m;
        link = &m->next;
        list.tail = m;
    }
    return list;
}

void ResultSpill::read_back(ResultList& result) {
    if (runs_.empty()) return;
    // the runs, oldest first, then what the list holds; folded pairwise, the
    // older of each pair taking the newer in, which is how they were folded
    std::vector<ResultList> lists;
    for (const Run& r : runs_) lists.push_back(read_run(r));
    lists.push_back(result);
    runs_.clear();
    std::fclose(file_);
    file_ = nullptr;
    while (lists.size() > 1) {
        std::vector<ResultList> joined;
        for (size_t i = 0; i + 1 < lists.size(); i += 2) {
            ResultList older = lists[i];
            MergeSort_MALists(keys_, older, lists[i + 1].head, lists[i + 1].tail);
            joined.push_back(older);
        }
        if (lists.size() % 2 == 1) joined.push_back(lists.back());
        lists = std::move(joined);
    }
    result.head = lists[0].head;
    result.tail = lists[0].tail;
    held_ = 0;
    for (const MA* m = result.head; m; m = m->next) held_ += record_bytes(m);
}

int64_t result_spill_share(int64_t planned) {
    int64_t bytes = 0;
    if (environment_number("TREVO_RESULT_SPILL_BYTES", 0, INT64_MAX, "bytes", bytes)) return bytes;
    return planned;
}
