#!/usr/bin/env python3
"""Snakemake's --cluster-status for SLURM: prints "running", "success" or "failed"
for the job id it is given (what `sbatch --parsable` printed).

The job's state comes from sacct where accounting is kept; else from
`scontrol show job`, which knows a job until some minutes after its end
(MinJobAge); else from the job-completion log (JobCompType=jobcomp/filetxt).
A job that ended any other way than COMPLETED (cancelled, out of time or memory,
failed, its node lost) is "failed", and the reason, the job's exit code and its
log are written to standard error, which snakemake shows. A job that none of
them knows is "failed" too, so that snakemake never waits for it forever. Every
command has a time limit; a controller that does not answer is "running" for
now (snakemake asks again a few seconds later) with a warning.
"""
import os
import re
import subprocess
import sys

TIMEOUT = 20  # seconds per SLURM command

RUNNING = {
    "PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "REQUEUE_FED",
    "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED", "RESV_DEL_HOLD", "POWER_UP_NODE",
}
SUCCESS = {"COMPLETED"}
# anything else that ended: CANCELLED, FAILED, TIMEOUT, OUT_OF_MEMORY, NODE_FAIL,
# PREEMPTED, BOOT_FAIL, DEADLINE, REVOKED, SPECIAL_EXIT


class Unreachable(Exception):
    pass


def run(command):
    """(status, standard output, standard error) of a command; None when it is not there."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
    except FileNotFoundError:
        return None
    except subprocess.TimeoutExpired:
        raise Unreachable(f"{command[0]} did not answer within {TIMEOUT} s")
    return done.returncode, done.stdout, done.stderr


def fields(line):
    """KEY=VALUE pairs of a one-line SLURM record (values may hold blanks only at the end)."""
    return dict(re.findall(r"(\w+)=(\S*)", line))


def from_sacct(jobid):
    answer = run(["sacct", "-X", "-n", "-P", "-j", jobid, "-o", "State,ExitCode,Reason,JobName,WorkDir"])
    if not answer or answer[0] != 0:
        return None  # no accounting here ("accounting storage is disabled")
    for line in answer[1].splitlines():
        parts = line.split("|")
        if parts and parts[0].strip():
            # "CANCELLED by 1000" names who cancelled it
            parts += [""] * 5
            return {"JobState": parts[0].split()[0], "ExitCode": parts[1], "Reason": parts[2], "JobName": parts[3],
                    "WorkDir": parts[4], "Source": "sacct"}
    return None  # not recorded yet


def from_scontrol(jobid):
    answer = run(["scontrol", "-o", "show", "job", jobid])
    if answer is None:
        return None
    status, out, err = answer
    if status != 0:
        if "Invalid job id" in err:
            return None  # forgotten since it ended
        raise Unreachable(err.strip() or f"scontrol show job {jobid} ended with status {status}")
    record = fields(out.splitlines()[0] if out else "")
    if "JobState" not in record:
        return None
    record["Source"] = "scontrol"
    return record


def from_completion_log(jobid):
    answer = run(["scontrol", "show", "config"])
    if not answer or answer[0] != 0:
        return None
    config = dict(re.findall(r"^(\w+)\s*=\s*(.*?)\s*$", answer[1], re.M))
    if config.get("JobCompType") != "jobcomp/filetxt" or not config.get("JobCompLoc"):
        return None
    found = None
    try:
        with open(config["JobCompLoc"], errors="replace") as log:
            for line in log:
                if line.startswith(f"JobId={jobid} "):
                    found = fields(line)
    except OSError:
        return None
    if found:
        found["Source"] = "the job completion log " + config["JobCompLoc"]
    return found


def find_log(jobid, workdir):
    """The job's log by the profile's naming (NAME.slurm-JOBID.log), in its working
    directory or a folder a few levels below it (the part directory)."""
    if not workdir or not os.path.isdir(workdir):
        return None
    suffix = f".slurm-{jobid}.log"
    for folder, subfolders, files in os.walk(workdir):
        if folder[len(workdir):].count(os.sep) >= 3:
            subfolders[:] = []
        subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        for name in files:
            if name.endswith(suffix):
                return os.path.join(folder, name)
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: slurm-status.py JOBID")
    jobid = sys.argv[1].split(";")[0]  # "--parsable" may add ";cluster"
    try:
        record = from_sacct(jobid) or from_scontrol(jobid) or from_completion_log(jobid)
    except Unreachable as e:
        print(f"trevo workflow: cannot ask SLURM about job {jobid} now ({e}): asking again later", file=sys.stderr)
        print("running")
        return
    if record is None:
        print(f"trevo workflow: SLURM job {jobid} is unknown to sacct, scontrol and the job completion log: "
              "taken as failed", file=sys.stderr)
        print("failed")
        return
    state = record["JobState"]
    if state in RUNNING:
        print("running")
    elif state in SUCCESS:
        print("success")
    else:
        details = [f"exit code {record.get('ExitCode') or '?'}"]
        if record.get("Reason") and record["Reason"] != "None":
            details.append(f"reason {record['Reason']}")
        log = record.get("StdOut") or find_log(jobid, record.get("WorkDir"))
        where = f"; its log: {log}" if log else f"; its log: the part directory's *.slurm-{jobid}.log"
        name = record.get("JobName") or record.get("Name") or "trevo"
        print(f"trevo workflow: SLURM job {jobid} ({name}) ended {state} "
              f"({', '.join(details)}, from {record['Source']}){where}", file=sys.stderr)
        print("failed")


if __name__ == "__main__":
    main()
