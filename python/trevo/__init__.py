"""trevo from Python: local similarities between DNA sequences.

    import trevo
    result = trevo.search("query.fa", "subject.fa", E=1e-5)
    for a in result:
        print(a.query_name, a.query_start, a.query_end, a.strand, a.subject_name, a.evalue, a.cigar)

Inputs: a str or os.PathLike is a file's path; sequences in memory are given as
trevo.Input.text(fasta_text) (str or bytes, FASTA or FASTQ), as
trevo.sequences([(name, bases), ...]) or as a list of (name, bases) pairs.

Options are the command line's, as keyword arguments: a one-letter name is the
short option (E=1e-5 is "-E 1e-5"), a longer one the long option with "_" read
as "-" (Xdrop=20 is "--Xdrop 20", calibrate=True is "--calibrate"); True gives
a flag alone, False or None leaves the option out, a tuple or list is joined
with commas (L=(1.37, 0.71) is "-L 1.37,0.71"). args=[...] passes command-line
words as they are, before the keyword options. Options that write files or
screens (-o, --format, --dotplot, --part, --merge, -h, -v) are refused.

Errors raise trevo.Error (a RuntimeError) with the command line's message and
its exit status as .status.
"""

import os

from ._trevo import Alignment, Counters, Error, Input, Result, _check_options, _search

__all__ = ["Alignment", "Counters", "Error", "Input", "Result", "search", "iter_search", "sequences",
           "command_line_args", "check_options"]


def sequences(pairs, name="<memory>"):
    """An input of sequences in memory: (name, bases) pairs."""
    return Input.sequences(list(pairs), name)


def _input(value, role):
    if value is None or isinstance(value, Input):
        return value
    if isinstance(value, (str, os.PathLike)):
        return Input.file(os.fspath(value))
    if isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"the {role} is bytes: give a path as str, text in memory as trevo.Input.text(...)")
    if isinstance(value, (list, tuple)):
        return sequences(value)
    raise TypeError(f"the {role} must be a path, a trevo.Input or a list of (name, bases) pairs, "
                    f"not {type(value).__name__}")


def _value(value):
    if isinstance(value, (list, tuple)):
        return ",".join(str(v) for v in value)
    return str(value)


def command_line_args(args=(), **options):
    """The command-line words the keyword options stand for (after args)."""
    words = [str(a) for a in args]
    for key, value in options.items():
        if value is None or value is False:
            continue
        words.append(("-" if len(key) == 1 else "--") + (key if len(key) == 1 else key.replace("_", "-")))
        if value is not True:
            words.append(_value(value))
    return words


def search(query, subject=None, *, args=(), **options):
    """Searches query against subject (or query against itself) and returns a Result:
    len(), indexing and iteration give trevo.Alignment objects, made when reached;
    .counters has the report's counters, .warnings the warnings the search wrote.
    The interpreter's lock is released while the search runs."""
    return _search(command_line_args(args, **options), _input(query, "query"), _input(subject, "subject"))


def iter_search(query, subject=None, *, args=(), **options):
    """Like search(), as a generator of alignments, each made when reached."""
    yield from search(query, subject, args=args, **options)


def check_options(args=(), **options):
    """Raises trevo.Error for options a search would refuse."""
    _check_options(command_line_args(args, **options))
