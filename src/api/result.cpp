// A library search's result: its alignments, kept compact and made into
// Alignment values when asked for, its counters and its warnings.
#include "api/result_state.h"

namespace trevo {

// A default-made result still owns a State, so size(), counters() and warnings() can read through
// state_ without a null test. A Result that was moved from holds a null state_ and may only be
// assigned to or destroyed.
Result::Result() : state_(std::make_unique<State>()) {}
Result::Result(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because the unique_ptr's deleter needs the full type.
Result::~Result() = default;
Result::Result(Result&&) noexcept = default;
Result& Result::operator=(Result&&) noexcept = default;

size_t Result::size() const { return state_->records.size(); }

Alignment Result::at(size_t i) const {
    const State& s = *state_;
    // records.at throws std::out_of_range for i >= size(); the lookups below index by the record's
    // own sequence numbers and aren't checked.
    const State::Record& r = s.records.at(i);
    Alignment a = r.values;
    a.query_name = s.query_names[static_cast<size_t>(r.query)];
    a.subject_name = s.subject_names[static_cast<size_t>(r.subject)];
    a.query_length = s.query_lengths[static_cast<size_t>(r.query)];
    a.subject_length = s.subject_lengths[static_cast<size_t>(r.subject)];
    a.query_index = r.query;
    a.subject_index = r.subject;
    return a;
}

std::vector<Alignment> Result::alignments() const {
    std::vector<Alignment> all;
    all.reserve(size());
    for (size_t i = 0; i < size(); ++i) all.push_back(at(i));
    return all;
}

const Counters& Result::counters() const { return state_->counters; }

const std::vector<std::string>& Result::warnings() const { return state_->warnings; }

}  // namespace trevo
