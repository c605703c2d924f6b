// The Python binding of the library: the classes of trevo/trevo.h, and the
// search with the interpreter's lock released while it runs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "trevo/trevo.h"

namespace py = pybind11;

namespace {

// Walks a result, making each alignment when it is reached.
struct ResultIterator {
    // Held by reference, so the Result must outlive the iterator. The keep_alive<0, 1> on Result's
    // __iter__ sees to that; without it a loop over a temporary result would read freed memory.
    const trevo::Result& result;
    size_t next = 0;
};

std::string alignment_repr(const trevo::Alignment& a) {
    return "<trevo.Alignment " + a.query_name + ":" + std::to_string(a.query_start) + "-" +
           std::to_string(a.query_end) + " " + a.strand + " " + a.subject_name + ":" + std::to_string(a.subject_start) +
           "-" + std::to_string(a.subject_end) + " score=" + std::to_string(a.score) + ">";
}

// Runs call(stop) with the interpreter's lock released; about ten times a second
// `stop` takes the lock to run the signal handlers, so Ctrl-C (or an alarm's
// handler that raises) stops the search and its exception is raised here.
template <class Call>
auto watched(Call&& call) {
    // Tells a stop asked for by a signal handler from an Error of the search itself. A plain bool
    // is enough because `stop` runs on the calling thread.
    bool interrupted = false;
    const std::function<bool()> stop = [&] {
        if (interrupted) return true;  // stopping: the handler's exception stays set
        // PyErr_CheckSignals can run Python handlers and so needs the lock. It is given back when
        // `stop` returns, and other Python threads go on between polls.
        py::gil_scoped_acquire locked;
        interrupted = PyErr_CheckSignals() != 0;
        return interrupted;
    };
    // The destructor takes the lock back on return and on throw alike, so pybind11 holds it again
    // when it converts the result or translates the exception.
    py::gil_scoped_release unlocked;  // the inputs and options are C++ values from here
    try {
        return call(stop);
    } catch (const trevo::Error&) {
        if (!interrupted) throw;
        // error_already_set fetches the pending Python exception, which needs the lock. The caller
        // then sees, say, KeyboardInterrupt instead of the Error of status 130 from the cancelled
        // search.
        py::gil_scoped_acquire locked;
        throw py::error_already_set();
    }
}

trevo::Result search(const std::vector<std::string>& args, const trevo::Input& query, const trevo::Input* subject) {
    // Options are parsed inside the watched call, so a bad argument's Error takes the same path as
    // a failed search. The captured references stay valid because watched() does not return before
    // the search has ended.
    return watched(
        [&](const std::function<bool()>& stop) { return trevo::search(trevo::Options(args), query, subject, stop); });
}

}  // namespace

PYBIND11_MODULE(_trevo, m) {
    m.doc() = "trevo's engine: the search and its records (use the trevo package)";

    // Static because the translator below, a lambda without captures, uses it long after this
    // function has returned. With RuntimeError as its base, a plain `except RuntimeError` catches
    // it too.
    static py::exception<trevo::Error> error(m, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Rethrowing is how the translator learns the type. An exception other than
            // trevo::Error leaves the lambda, and pybind11 hands it to the other registered
            // translators.
            if (p) std::rethrow_exception(p);
        } catch (const trevo::Error& e) {
            // The exception object is built here by calling the class, so that the exit status can
            // be attached to it before it is raised.
            py::object value = py::reinterpret_borrow<py::object>(error.ptr())(e.what());
            value.attr("status") = e.status();
            PyErr_SetObject(error.ptr(), value.ptr());
        }
    });

    py::class_<trevo::Input>(m, "Input", "One input of a search: a file, or text or sequences in memory.")
        .def_static("file", &trevo::Input::file, py::arg("path"),
                    "A file the command line could read (FASTA, FASTQ, 2bit, gzip or bgzip).")
        .def_static(
            "text",
            [](const py::bytes& contents, const std::string& name) {
                // pybind11's std::string conversion would accept bytes too; this overload comes
                // first and takes bytes alone, leaving str to the next. The copy keeps the full
                // length, so zero bytes inside compressed contents survive.
                return trevo::Input::text(std::string(contents), name);
            },
            py::arg("contents"), py::arg("name") = "<memory>", "FASTA or FASTQ text (str or bytes).")
        .def_static(
            "text",
            [](const std::string& contents, const std::string& name) { return trevo::Input::text(contents, name); },
            py::arg("contents"), py::arg("name") = "<memory>")
        .def_static(
            "sequences",
            [](const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
                std::vector<trevo::Sequence> sequences;
                for (const auto& [title, bases] : pairs) sequences.push_back({title, bases});
                return trevo::Input::sequences(sequences, name);
            },
            py::arg("sequences"), py::arg("name") = "<memory>", "(name, bases) pairs, names without '>'.")
        .def_property_readonly("name", &trevo::Input::name)
        .def_property_readonly("is_file", &trevo::Input::is_file)
        .def("__repr__", [](const trevo::Input& in) {
            return std::string("<trevo.Input ") + (in.is_file() ? "file " : "memory ") + in.name() + ">";
        });

    // Result::at returns by value, so an Alignment kept by Python stays valid after its Result is
    // gone.
    py::class_<trevo::Alignment>(m, "Alignment",
                                 "One alignment: 0-based, end-excluded coordinates on each forward strand.")
        .def_readonly("query_name", &trevo::Alignment::query_name)
        .def_readonly("subject_name", &trevo::Alignment::subject_name)
        .def_readonly("query_length", &trevo::Alignment::query_length)
        .def_readonly("subject_length", &trevo::Alignment::subject_length)
        .def_readonly("query_start", &trevo::Alignment::query_start)
        .def_readonly("query_end", &trevo::Alignment::query_end)
        .def_readonly("subject_start", &trevo::Alignment::subject_start)
        .def_readonly("subject_end", &trevo::Alignment::subject_end)
        .def_property_readonly("strand", [](const trevo::Alignment& a) { return std::string(1, a.strand); })
        .def_readonly("score", &trevo::Alignment::score)
        .def_readonly("bit_score", &trevo::Alignment::bit_score)
        .def_readonly("evalue", &trevo::Alignment::evalue)
        .def_readonly("identity", &trevo::Alignment::identity)
        .def_readonly("columns", &trevo::Alignment::columns)
        .def_readonly("mismatches", &trevo::Alignment::mismatches)
        .def_readonly("gap_opens", &trevo::Alignment::gap_opens)
        .def_readonly("cigar", &trevo::Alignment::cigar)
        .def_readonly("is_primary", &trevo::Alignment::is_primary)
        .def_readonly("nm", &trevo::Alignment::nm)
        .def_readonly("matches", &trevo::Alignment::matches)
        .def_readonly("cs", &trevo::Alignment::cs)
        .def_readonly("query_index", &trevo::Alignment::query_index)
        .def_readonly("subject_index", &trevo::Alignment::subject_index)
        .def("__repr__", &alignment_repr);

    py::class_<trevo::Counters>(m, "Counters", "The report's counters, summed over both strands.")
        .def_readonly("keys_removed", &trevo::Counters::keys_removed)
        .def_readonly("single_hits", &trevo::Counters::single_hits)
        .def_readonly("single_hit_tests", &trevo::Counters::single_hit_tests)
        .def_readonly("single_hit_exts", &trevo::Counters::single_hit_exts)
        .def_readonly("align_tested", &trevo::Counters::align_tested)
        .def_readonly("chains_built", &trevo::Counters::chains_built)
        .def_readonly("align_detected", &trevo::Counters::align_detected)
        .def_readonly("grouping_tests", &trevo::Counters::grouping_tests)
        .def_readonly("align_postpros", &trevo::Counters::align_postpros)
        .def_readonly("align_linked", &trevo::Counters::align_linked);

    // __iter__ returns the iterator itself, so a second loop over a half-read iterator goes on at
    // `next` instead of starting again.
    py::class_<ResultIterator>(m, "_ResultIterator")
        .def("__iter__", [](ResultIterator& it) -> ResultIterator& { return it; })
        .def("__next__", [](ResultIterator& it) {
            // Tested before at(), whose std::out_of_range would reach Python as IndexError instead
            // of ending the loop.
            if (it.next >= it.result.size()) throw py::stop_iteration();
            return it.result.at(it.next++);
        });

    py::class_<trevo::Result>(m, "Result", "A search's alignments, in the order the command line writes them.")
        .def("__len__", &trevo::Result::size)
        .def("__getitem__",
             [](const trevo::Result& r, py::ssize_t i) {
                 // Signed, so that a negative index can count from the end: with 5 alignments -1
                 // becomes 4, while -6 becomes -1 and is refused.
                 const auto n = static_cast<py::ssize_t>(r.size());
                 if (i < 0) i += n;
                 if (i < 0 || i >= n) throw py::index_error("alignment index out of range");
                 return r.at(static_cast<size_t>(i));
             })
        .def("__getitem__",
             [](const trevo::Result& r, const py::slice& slice) {
                 // A negative step wraps in the unsigned type but still adds correctly: with 5
                 // alignments, [::-1] gives start 4 and length 5, and the loop visits 4, 3, 2, 1,
                 // 0. It counts to `length` because start cannot be compared with stop here.
                 size_t start = 0, stop = 0, step = 0, length = 0;
                 // On failure compute() has already set the Python error, such as ValueError for a
                 // step of zero.
                 if (!slice.compute(r.size(), &start, &stop, &step, &length)) throw py::error_already_set();
                 std::vector<trevo::Alignment> picked;
                 picked.reserve(length);
                 for (size_t k = 0; k < length; ++k, start += step) picked.push_back(r.at(start));
                 return picked;
             })
        .def(
            "__iter__", [](const trevo::Result& r) { return ResultIterator{r}; }, py::keep_alive<0, 1>())
        .def("alignments", &trevo::Result::alignments, "Every alignment at once, as a list.")
        .def_property_readonly("counters", &trevo::Result::counters, py::return_value_policy::copy)
        .def_property_readonly("warnings", &trevo::Result::warnings, py::return_value_policy::copy)
        .def_property_readonly("warning_kinds", &trevo::Result::warning_kinds, py::return_value_policy::copy);

    py::class_<trevo::Target>(m, "_Target")
        .def(py::init([](const trevo::Input& input, const std::vector<std::string>& args) {
                 // Loading uses no Python object, so other Python threads can run meanwhile. The
                 // lock is retaken as this scope ends, before the new object is handed over or an
                 // Error is translated.
                 py::gil_scoped_release unlocked;
                 return trevo::Target(input, trevo::Options(args));
             }),
             py::arg("input"), py::arg("args"))
        .def(
            "search",
            [](const trevo::Target& t, const trevo::Input& query, const std::vector<std::string>& args) {
                return watched(
                    [&](const std::function<bool()>& stop) { return t.search(query, trevo::Options(args), stop); });
            },
            py::arg("query"), py::arg("args"))
        .def_property_readonly("name", &trevo::Target::name)
        .def("__len__", &trevo::Target::size)
        .def_property_readonly("total_length", &trevo::Target::total_length)
        .def_property_readonly("warnings", &trevo::Target::warnings, py::return_value_policy::copy);

    m.attr("__version__") = trevo::kVersion;
    // Making an Options parses the arguments, so building one and dropping it is the whole check:
    // a bad option raises Error, a good list returns None.
    m.def(
        "_check_options", [](const std::vector<std::string>& args) { trevo::Options{args}; }, py::arg("args"));
    // None for the subject arrives as a null pointer, and the library then searches the query
    // against itself.
    m.def("_search", &search, py::arg("args"), py::arg("query"), py::arg("subject") = nullptr);
}
