"""A target loaded once, its streamed searches and the fields of its hits, against
the command line's PAF and SAM records of the same run."""

import os
import random
import subprocess
import sys
import threading

import pytest

import trevo

BINARY = os.environ["TREVO_BINARY"]
EXAMPLES = os.environ["TREVO_EXAMPLES"]
DATA = os.environ["TREVO_TEST_DATA"]

VIRUSES = (os.path.join(EXAMPLES, "dwv.fasta"), os.path.join(EXAMPLES, "vdv1.fasta"))
# several query sequences, alignments on both strands
PIECES = (os.path.join(DATA, "target_pieces.fa"), os.path.join(DATA, "staph_col.fa"))
STAPH = (os.path.join(DATA, "staph_n315.fa"), os.path.join(DATA, "staph_col.fa"))


def records(fmt, files, *options):
    run = subprocess.run([BINARY, "--format", fmt, "--cs", *options, *files], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = [line.split("\t") for line in run.stdout.splitlines() if line and not line.startswith("@")]
    # SAM writes a record for each query sequence without alignments too
    return [f for f in lines if fmt != "sam" or int(f[1]) & 4 == 0]


def tags(fields):
    return {f[:2]: f[5:] for f in fields if len(f) > 5 and f[2] == ":" and f[4] == ":"}


def as_paf(a):
    return [a.query_name, str(a.query_length), str(a.query_start), str(a.query_end), a.strand, a.subject_name,
            str(a.subject_length), str(a.subject_start), str(a.subject_end), str(a.matches), str(a.columns),
            "NM:" + str(a.nm), "tp:" + ("P" if a.is_primary else "S"), "cs:" + a.cs]


@pytest.mark.parametrize("files,options", [(VIRUSES, ()), (PIECES, ()), (STAPH, ("-E", "1e-3"))])
def test_a_target_gives_the_command_lines_paf_and_sam_records(files, options):
    target = trevo.Target(files[1])
    result = target.search(files[0], args=options)
    paf = records("paf", files, *options)
    assert len(result) == len(paf) > 0
    assert [as_paf(a) for a in result] == [
        line[:11] + ["NM:" + tags(line)["NM"], "tp:" + tags(line)["tp"], "cs:" + tags(line)["cs"]] for line in paf]
    sam = records("sam", files, *options)
    assert [(a.is_primary, a.nm, a.cs, a.cigar) for a in result] == [
        (int(line[1]) & 0x100 == 0, int(tags(line)["NM"]), tags(line)["cs"], line[5].replace("S", "H")) for line in sam]
    # and the search of both files at once gives the same
    assert [as_paf(a) for a in trevo.search(*files, args=options)] == [as_paf(a) for a in result]
    if files == VIRUSES:
        assert not all(a.is_primary for a in result)


def cs_sequences(cs):
    """The subject and query letters a cs string spells, '.' for each identical pair."""
    subject, query, k = [], [], 0
    while k < len(cs):
        kind, k = cs[k], k + 1
        end = k
        while end < len(cs) and cs[end] not in ":*+-":
            end += 1
        text, k = cs[k:end], end
        if kind == ":":
            subject.append("." * int(text))
            query.append("." * int(text))
        elif kind == "*":
            subject.append(text[0])
            query.append(text[1])
        elif kind == "+":
            query.append(text)
        else:
            subject.append(text)
    return "".join(subject), "".join(query)


def letters(path):
    return {name.split()[0]: bases.lower() for name, bases in trevo._read_records(path)}


def test_the_cs_string_spells_both_sequences():
    queries, subjects = letters(PIECES[0]), letters(PIECES[1])
    comp = str.maketrans("acgt", "tgca")
    result = trevo.Target(PIECES[1]).search(PIECES[0])
    assert {a.strand for a in result} == {"+", "-"}
    for a in result:
        s, q = cs_sequences(a.cs)
        subject = subjects[a.subject_name][a.subject_start:a.subject_end]
        query = queries[a.query_name][a.query_start:a.query_end]
        if a.strand == "-":
            query = query.translate(comp)[::-1]
        assert len(s) == len(subject) and len(q) == len(query)
        assert all(x == "." or x == y for x, y in zip(s, subject))
        assert all(x == "." or x == y for x, y in zip(q, query))
        assert s.count(".") == a.matches


def test_searches_of_one_target_from_several_threads_give_each_its_own_result():
    target = trevo.Target(STAPH[1])
    queries = [STAPH[0], PIECES[0], list(trevo._read_records(PIECES[0]))[:3]]
    alone = [[as_paf(a) for a in target.search(q, threads=1)] for q in queries]
    together = [None] * (3 * len(queries))

    def search(k):
        together[k] = [as_paf(a) for a in target.search(queries[k % len(queries)], threads=2)]

    threads = [threading.Thread(target=search, args=(k,)) for k in range(len(together))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone * 3


def test_iter_search_streams_each_querys_alignments_in_query_order():
    files = PIECES
    whole = trevo.Target(files[1]).search(files[0])
    by_query = sorted(whole, key=lambda a: a.query_index)  # stable: the command line's order within a query
    for query in (files[0], [(name, bases) for name, bases in trevo._read_records(files[0])]):
        streamed = list(trevo.iter_search(query, files[1]))
        assert [as_paf(a) for a in streamed] == [as_paf(a) for a in by_query]
    # batches of a few sequences: each its own search, the alignments in query order
    pairs = list(trevo._read_records(files[0]))
    streamed = list(trevo.Target(files[1]).iter_search(iter(pairs), batch_bases=1))
    assert [a.query_name for a in streamed] == sorted((a.query_name for a in streamed),
                                                      key=[p[0].split()[0] for p in pairs].index)
    for name, bases in pairs:
        alone = trevo.Target(files[1]).search([(name, bases)])
        assert [as_paf(a) for a in streamed if a.query_name == name.split()[0]] == [as_paf(a) for a in alone]


PEAK = """
import random, resource, sys
import trevo
n, path = int(sys.argv[1]), sys.argv[2]
bases = "".join(l.strip() for l in open(path) if not l.startswith(">"))
rng = random.Random(7)
def reads():
    for i in range(n):
        at = rng.randrange(0, len(bases) - 100)
        r = list(bases[at:at + 100])
        for _ in range(3):
            r[rng.randrange(100)] = rng.choice("ACGT")
        yield (f"read{i}", "".join(r))
count = sum(1 for _ in trevo.Target(path).iter_search(reads(), threads=2))
assert count >= n, count
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def test_streaming_200000_reads_holds_about_the_memory_of_20000():
    def peak(n):
        run = subprocess.run([sys.executable, "-c", PEAK, str(n), STAPH[1]], capture_output=True, text=True,
                             env=dict(os.environ))
        assert run.returncode == 0, run.stderr
        return int(run.stdout)

    small, large = peak(20000), peak(200000)
    assert large <= 1.5 * small, (small, large)


def test_errors_version_and_slices():
    with pytest.raises(trevo.Error, match='sequence "p" holds .L. at position 4'):
        trevo.search([("p", "MKVLAAGIV")], VIRUSES[1])
    with pytest.raises(trevo.Error, match='sequence "p" holds'):
        trevo.Target(VIRUSES[1]).search([("q", "ACGT" * 20), ("p", "ACGTEACGT")])
    with pytest.raises(trevo.Error, match="Can't open file"):
        trevo.Target("/nonexistent.fa")
    assert trevo.__version__ == subprocess.run([BINARY, "-v"], capture_output=True, text=True).stderr.split()[-1]
    result = trevo.search(*VIRUSES)
    assert [as_paf(a) for a in result[0:2]] == [as_paf(result[0]), as_paf(result[1])]
    assert [as_paf(a) for a in result[::-1]] == [as_paf(a) for a in reversed(list(result))]
    assert result[5:2] == []


def test_iter_search_reads_fasta_and_fastq_files_plain_or_gzip_as_they_come(tmp_path):
    import gzip
    pairs = list(trevo._read_records(PIECES[0]))
    fastq = "".join(f"@{name}\n{bases}\n+\n{'I' * len(bases)}\n" for name, bases in pairs)
    wrapped = "".join(f">{name}\n" + "\n".join(bases[k:k + 60] for k in range(0, len(bases), 60)) + "\n"
                      for name, bases in pairs)
    files = {"reads.fq": fastq.encode(), "reads.fq.gz": gzip.compress(fastq.encode()),
             "wrapped.fa.gz": gzip.compress(wrapped.encode())}
    target = trevo.Target(PIECES[1])
    expected = [as_paf(a) for a in target.iter_search(pairs, batch_bases=5000)]
    assert expected
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
        assert list(trevo._read_records(str(tmp_path / name))) == pairs, name
        assert [as_paf(a) for a in target.iter_search(str(tmp_path / name), batch_bases=5000)] == expected, name


@pytest.mark.parametrize("way", ["search", "iter_search"])
def test_an_interrupt_stops_a_target_search_and_the_next_one_runs(way, interrupted_soon):
    # a search of seconds: one staph sequence against 400 copies of the other, on one thread
    target = trevo.Target(trevo.Input.text(open(STAPH[1]).read() * 400, "copies"))
    # four times the query: some 7 s unstopped, well beyond the bound
    query = list(trevo._read_records(STAPH[0])) * 4
    if way == "search":
        interrupted_soon(lambda: target.search(query, threads=1))
    else:
        interrupted_soon(lambda: list(target.iter_search(query, threads=1)))  # one batch
    # the threads of the stopped search are gone: the next search runs as before
    small = trevo.Target(VIRUSES[1])
    assert [as_paf(a) for a in small.search(VIRUSES[0])] == [as_paf(a) for a in trevo.search(*VIRUSES)]
