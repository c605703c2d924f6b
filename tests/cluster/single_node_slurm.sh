# A single-node SLURM for tests and measurements, sourced by tests/cluster/run.sh
# and bench/slurm_split.sh (root only): munged, slurmctld and slurmd with a private
# configuration, state, ports and munge socket under one directory, so that nothing
# of the machine's own SLURM is used or changed. The node offers the processors of
# the caller's affinity (taskset) and the jobs inherit them.
#
#   start_single_node_slurm DIR [LIFETIME]   (DIR reachable by the user munge) sets
#                                            SLURM_CONF; each daemon ends by
#                                            itself after LIFETIME s (default 600)
#   stop_single_node_slurm                   cancels every job, then stops the
#                                            daemons by their process ids

slurm_daemons=()  # process ids of the daemons, stopped in reverse order

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}

slurm_node_idle() { [ "$(timeout 5 sinfo -h -n "$slurm_host" -o %t)" = idle ]; }

start_single_node_slurm() {
  local work=$1 lifetime=${2:-600}
  chmod 755 "$work" # munged runs as the user munge and must reach its socket below
  mkdir -p "$work"/{munge,log,state,spool}
  chown munge:munge "$work/munge"
  local socket=$work/munge/munge.socket
  setsid runuser -u munge -- timeout "$lifetime" /usr/sbin/munged -F --socket="$socket" \
    --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/munged.seed" \
    >"$work/log/munged.log" 2>&1 </dev/null &
  slurm_daemons+=($!)
  wait_for 20 munge --socket="$socket" -n || { echo "munged did not start" >&2; return 1; }

  slurm_host=$(hostname -s)
  slurm_cpus=$(nproc) # the processors the caller may use: taskset's, or the machine's
  local memory
  memory=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
  export SLURM_CONF=$work/slurm.conf
  cat >"$SLURM_CONF" <<EOF
ClusterName=trevotest
SlurmctldHost=$slurm_host
SlurmctldPort=17817
SlurmdPort=17818
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
ProctrackType=proctrack/linuxproc
# the jobs inherit the daemons' processor set (the caller's): no pinning of their own
TaskPlugin=task/none
ReturnToService=2
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmdSpoolDir=$work/spool
StateSaveLocation=$work/state
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
# no accounting: a job's end is read from its end record once the controller forgets it
JobCompType=jobcomp/filetxt
JobCompLoc=$work/log/jobcomp.log
MinJobAge=2
JobAcctGatherType=jobacct_gather/none
SlurmctldDebug=info
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdDebug=info
SlurmdLogFile=$work/log/slurmd.log
NodeName=$slurm_host CPUs=$slurm_cpus RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$slurm_host Default=YES MaxTime=INFINITE State=UP
EOF
  setsid timeout "$lifetime" /usr/sbin/slurmctld -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 </dev/null &
  slurm_daemons+=($!)
  setsid timeout "$lifetime" /usr/sbin/slurmd -D -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 </dev/null &
  slurm_daemons+=($!)
  wait_for 60 slurm_node_idle || { echo "the node did not come up idle: $(timeout 5 sinfo 2>&1)" >&2; return 1; }
}

stop_single_node_slurm() {
  # no job of ours may outlive its controller
  if [ ${#slurm_daemons[@]} -ge 2 ]; then timeout 10 scancel --full --quiet --user=root; fi
  local k pid
  for ((k = ${#slurm_daemons[@]} - 1; k >= 0; k--)); do
    pid=${slurm_daemons[k]}
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  done
  slurm_daemons=()
  return 0
}
