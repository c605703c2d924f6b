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

A target searched with many queries is loaded once:

    target = trevo.Target("genome.fa", E=1e-10)
    for name, bases in genes:
        for a in target.search([(name, bases)]):
            print(a.query_name, a.subject_start, a.is_primary, a.nm, a.cs)

and a long stream of reads is searched with bounded memory by iter_search,
which hands each read's alignments over, in read order, as soon as its batch
is searched.

Errors raise trevo.Error (a RuntimeError) with the command line's message and
its exit status as .status.
"""

import gzip
import itertools
import os

from ._trevo import Alignment, Counters, Error, Input, Result, _Target, _check_options, _search, __version__

__all__ = ["Alignment", "Counters", "Error", "Input", "Result", "Target", "search", "iter_search", "sequences",
           "command_line_args", "check_options", "__version__"]

# The letters of query sequences searched at once by iter_search.
BATCH_BASES = 250_000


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


def iter_search(query, subject=None, *, args=(), batch_bases=BATCH_BASES, **options):
    """Searches query against subject as a stream: the subject is loaded once, the
    query's sequences (a FASTA or FASTQ file, plain or gzip, or any iterable of
    (name, bases) pairs) are read batch_bases letters at a time, and each query
    sequence's alignments are yielded, in query order, as soon as its batch is
    searched. Each batch is a search of its own (its E-values count the batch as
    the query); a query within one batch gives search()'s alignments. A query
    against itself (no subject) is searched whole."""
    if subject is None:
        yield from sorted(search(query, args=args, **options), key=lambda a: a.query_index)
        return
    yield from Target(subject).iter_search(query, args=args, batch_bases=batch_bases, **options)


def _opened(path):
    with open(path, "rb") as f:
        magic = f.read(2)
    return gzip.open(path, "rt") if magic == b"\x1f\x8b" else open(path, "rt")


def _read_records(path):
    """(name, bases) of each record of a FASTA or FASTQ file, read as they come;
    None for a file of another kind (2bit), which is searched whole."""
    with _opened(path) as f:
        first = f.read(1)
        if first not in (">", "@"):
            yield None
            return
        if first == ">":
            name, parts = f.readline().rstrip("\r\n"), []
            for line in f:
                if line.startswith(">"):
                    yield name, "".join(parts)
                    name, parts = line[1:].rstrip("\r\n"), []
                else:
                    parts.append(line.strip())
            yield name, "".join(parts)
            return
        header = f.readline().rstrip("\r\n")
        while header is not None:
            parts = []
            for line in f:
                if line.startswith("+"):
                    break
                parts.append(line.strip())
            bases = "".join(parts)
            quality = 0
            while quality < len(bases):
                line = f.readline()
                if not line:
                    break
                quality += len(line.strip())
            yield header, bases
            line = f.readline()
            header = line[1:].rstrip("\r\n") if line.startswith("@") else None


def _batches(pairs, batch_bases):
    batch, letters = [], 0
    for name, bases in pairs:
        batch.append((name, bases))
        letters += len(bases)
        if letters >= batch_bases:
            yield batch
            batch, letters = [], 0
    if batch:
        yield batch


class Target:
    """The subject of searches, loaded and coded once: a path, a trevo.Input or
    (name, bases) pairs. Its options come before each search's own. Searches of
    one Target may run from several threads at once (the interpreter's lock is
    released while each runs), each with its own threads= cap.

    target.search(query) gives exactly the alignments of the command line run on
    that query and the target's file (the E-value's search space: that query
    against the whole target)."""

    def __init__(self, subject, *, args=(), **options):
        self._target = _Target(_input(subject, "target"), command_line_args(args, **options))

    @property
    def name(self):
        return self._target.name

    @property
    def total_length(self):
        return self._target.total_length

    @property
    def warnings(self):
        return self._target.warnings

    def __len__(self):
        return len(self._target)

    def __repr__(self):
        return f"<trevo.Target {self.name}: {len(self)} sequences, {self.total_length} letters>"

    def search(self, query, *, args=(), **options):
        """Searches query against the target and returns a Result."""
        return self._target.search(_input(query, "query"), command_line_args(args, **options))

    def iter_search(self, query, *, args=(), batch_bases=BATCH_BASES, **options):
        """Yields each query sequence's alignments, in query order, as soon as its
        batch of about batch_bases letters is searched (see trevo.iter_search)."""
        words = command_line_args(args, **options)
        if isinstance(query, Input):
            pairs = None
        elif isinstance(query, (str, os.PathLike)):
            pairs = _read_records(os.fspath(query))
            first = next(pairs, None)
            pairs = None if first is None else itertools.chain([first], pairs)
        else:
            pairs = iter(query)
        if pairs is None:  # text in memory, or a file the reader above does not take apart
            yield from sorted(self._target.search(_input(query, "query"), words), key=lambda a: a.query_index)
            return
        for batch in _batches(pairs, batch_bases):
            yield from sorted(self._target.search(Input.sequences(batch, "<memory>"), words),
                              key=lambda a: a.query_index)


def check_options(args=(), **options):
    """Raises trevo.Error for options a search would refuse."""
    _check_options(command_line_args(args, **options))
