"""The Python module against the command line: the same alignments as its -d 2
and --format sam, from files and from memory, one search after another and two
at once, and its errors as trevo.Error with the command line's message."""

import os
import sys
import subprocess
import threading

import pytest

import trevo

BINARY = os.environ["TREVO_BINARY"]
EXAMPLES = os.environ["TREVO_EXAMPLES"]
DATA = os.environ["TREVO_TEST_DATA"]

VIRUSES = (os.path.join(EXAMPLES, "dwv.fasta"), os.path.join(EXAMPLES, "vdv1.fasta"))
STAPH = (os.path.join(DATA, "staph_n315.fa"), os.path.join(DATA, "staph_col.fa"))


def command_line(*words):
    run = subprocess.run([BINARY, *map(str, words)], capture_output=True, text=True)
    return run


def tabular(files, *options):
    """The -d 2 lines of the command line, each split into its columns."""
    run = command_line("-d", "2", *options, *files)
    assert run.returncode == 0, run.stderr
    return [line.split("\t") for line in run.stdout.splitlines() if line and not line.startswith("#")]


def as_tabular(a):
    """The library's alignment as -d 2 writes its columns after the names."""
    s1, s2 = (a.subject_end, a.subject_start + 1) if a.strand == "-" else (a.subject_start + 1, a.subject_end)
    return ["%3.2f" % a.identity, str(a.columns), str(a.mismatches), str(a.gap_opens), str(a.query_start + 1),
            str(a.query_end), str(s1), str(s2), "%.2g" % a.evalue, "%.3g" % a.bit_score]


def same_name(tabular_name, first_word):
    # -d 2 writes the whole header with its blanks as '_'
    return tabular_name == first_word or tabular_name.startswith(first_word + "_")


def assert_as_tabular(result, files, *options):
    lines = tabular(files, *options)
    assert len(result) == len(lines) > 0
    for a, line in zip(result, lines):
        assert same_name(line[0], a.query_name) and same_name(line[1], a.subject_name)
        assert as_tabular(a) == line[2:]


REFERENCE_OPS = {"=": 1, "X": 1, "D": 1, "I": 0, "H": 0}


def cigar_ops(cigar):
    ops, number = [], ""
    for c in cigar:
        if c.isdigit():
            number += c
        else:
            ops.append((int(number), c))
            number = ""
    return ops


@pytest.mark.parametrize("files", [VIRUSES, STAPH], ids=["viruses", "staph"])
def test_alignments_match_the_command_lines_tabular_and_sam(files):
    result = trevo.search(*files)
    assert_as_tabular(result, files)
    assert {a.strand for a in result} == {"+", "-"}

    run = command_line("--format", "sam", *files)
    assert run.returncode == 0, run.stderr
    records = [line.split("\t") for line in run.stdout.splitlines() if not line.startswith("@")]
    assert len(records) == len(result)
    for a, r in zip(result, records):
        qname, flag, rname, pos, cigar = r[0], int(r[1]), r[2], int(r[3]), r[5]
        tags = dict(t.split(":", 1) for t in r[11:])
        # SAM soft-clips all but supplementary records; the library's CIGAR always hard-clips
        assert (qname, rname, pos, cigar.replace("S", "H")) == (a.query_name, a.subject_name, a.subject_start + 1,
                                                                a.cigar)
        assert ("-" if flag & 16 else "+") == a.strand
        assert tags["AS"] == "i:%d" % a.score
        ops = cigar_ops(a.cigar)
        assert sum(n for n, op in ops if REFERENCE_OPS[op]) == a.subject_end - a.subject_start
        assert sum(n for n, op in ops if op in "=XI") == a.query_end - a.query_start
        assert sum(n for n, op in ops if op in "XID") == int(tags["NM"][2:])


def test_memory_inputs_give_the_files_alignments():
    def fasta(path):
        with open(path) as f:
            return f.read()

    def pairs(path):
        name, bases = fasta(path).split("\n", 1)
        return [(name[1:], bases.replace("\n", ""))]

    expected = [as_tabular(a) for a in trevo.search(*VIRUSES)]
    for query, subject in [(trevo.Input.text(fasta(VIRUSES[0])), trevo.Input.text(fasta(VIRUSES[1]).encode())),
                           (trevo.sequences(pairs(VIRUSES[0])), pairs(VIRUSES[1]))]:
        assert [as_tabular(a) for a in trevo.search(query, subject)] == expected


def test_searches_one_after_another_and_at_once_each_match_their_own_command_line():
    runs = [(VIRUSES, {"E": 1e-5}, ["-E", "1e-05"]),
            (STAPH, {"r": 0, "Xdrop": 20}, ["-r", "0", "--Xdrop", "20"]),
            (VIRUSES, {"S": 1, "O": 3}, ["-S", "1", "-O", "3"])]
    for files, options, words in runs:
        assert trevo.command_line_args(**options) == words
        assert_as_tabular(trevo.search(*files, **options), files, *words)

    results = [None] * len(runs)

    def run(k):
        files, options, _ = runs[k]
        results[k] = trevo.search(*files, **options)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(runs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (files, _, words), result in zip(runs, results):
        assert_as_tabular(result, files, *words)


def test_results_are_walked_by_index_and_by_generator():
    result = trevo.search(*VIRUSES)
    walked = list(trevo.iter_search(*VIRUSES))
    assert len(walked) == len(result)
    assert walked[-1].cigar == result[-1].cigar == result[len(result) - 1].cigar
    with pytest.raises(IndexError):
        result[len(result)]
    assert result.counters.align_detected > 0
    assert any("composition bias" in w for w in result.warnings)


@pytest.mark.parametrize("words, options, inputs", [
    (["-E", "x"], {"E": "x"}, VIRUSES),
    (["-r", "9"], {"r": 9}, VIRUSES),
    ([], {}, (VIRUSES[0], "/nonexistent/subject.fa")),
])
def test_errors_raise_with_the_command_lines_message(words, options, inputs):
    run = command_line(*words, *inputs)
    assert run.returncode == 1
    message = run.stderr.split("\n")[1].strip()  # the line after "** ERROR:"
    with pytest.raises(trevo.Error) as raised:
        trevo.search(*inputs, **options)
    assert str(raised.value) == message
    assert raised.value.status == 1
    assert isinstance(raised.value, RuntimeError)


def test_output_options_and_ambiguous_inputs_are_refused():
    with pytest.raises(trevo.Error, match="writes files or screens"):
        trevo.search(*VIRUSES, format="sam")
    with pytest.raises(trevo.Error, match="writes files or screens"):
        trevo.check_options(o="out.txt")
    with pytest.raises(TypeError, match="trevo.Input.text"):
        trevo.search(b">a\nACGT\n")
    # opened up to its NUL, the path would name another file
    with pytest.raises(trevo.Error, match="a path cannot hold a NUL byte"):
        trevo.search(VIRUSES[0] + "\0junk", VIRUSES[1])


def test_an_interrupt_stops_a_search_soon(interrupted_soon):
    # a search of seconds: one staph sequence against 400 copies of the other, on one thread
    subject = trevo.Input.text(open(STAPH[1]).read() * 400, "copies")
    interrupted_soon(lambda: trevo.search(STAPH[0], subject, threads=1))
    # the threads of the stopped search are gone: the next search runs as before
    assert len(trevo.search(*VIRUSES)) == len(trevo.search(*VIRUSES, threads=1))


def test_failures_under_a_memory_limit_are_errors_and_the_interpreter_goes_on():
    # in an interpreter of its own: the limit would hold the tests after this one
    script = """
import resource, sys, trevo
viruses = sys.argv[1:3]
expected = len(trevo.search(*viruses, threads=1))
with open("/proc/self/statm") as f:
    held = int(f.read().split()[0]) * resource.getpagesize()
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
errors = 0
for i in range(50):
    heavy = i % 2 == 0
    resource.setrlimit(resource.RLIMIT_AS, (held + ((768 if heavy else 4) << 20), hard))
    try:
        # a budget beyond the limit: the allocations themselves fail, not the plan
        trevo.search(*viruses, threads=2, memory="1T", **({"p": "##############"} if heavy else {}))
    except trevo.Error as e:
        if str(e).startswith(("* Allocation Error :", "ERROR :  cant create thread")):
            errors += 1
resource.setrlimit(resource.RLIMIT_AS, (held + (768 << 20), hard))
print(errors, len(trevo.search(*viruses, threads=1)) == expected, "alive")
"""
    run = subprocess.run([sys.executable, "-c", script, *VIRUSES], capture_output=True, text=True, timeout=240)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["50", "True", "alive"]
