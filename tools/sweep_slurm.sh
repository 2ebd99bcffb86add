#!/usr/bin/env bash
# sweep_slurm.sh -- one shard of a sweep per task of a Slurm job array: task K plays shard K of the N shards
# the sweep is cut into, on the cores Slurm gives the task, into PREFIX.K. N is given on the command line,
# never taken from the array, so any array of task ids from 1 to N plays the shards it names: the whole
# (--array=1-8), a stepped or sparse one (--array=1-8:2, --array=1,3,5), one task submitted again
# (--array=2). A task requeued or submitted again resumes its shard, also one killed as it started.
# Usage, from the project root on the cluster:
#     sbatch --array=1-8 tools/sweep_slurm.sh SWEEP_FILE PREFIX 8
#     sbatch --array=2 tools/sweep_slurm.sh SWEEP_FILE PREFIX 8          (shard 2 again: it resumes)
#     tavrel-lab --merge PREFIX.* --out DIR        (after the array; build/lab/tavrel-lab in a checkout)
# The task plays on every core it may use: as many as sbatch is given (--cpus-per-task=C, or --exclusive
# for whole nodes); this script asks for none, so that it waits for no node larger than the cluster has.
# A requeued task appends to its log (slurm-JOB_TASK.out) instead of writing over it.
#SBATCH --job-name=tavrel-sweep
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail

usage="usage: sbatch --array=1-N tools/sweep_slurm.sh SWEEP_FILE PREFIX N   (task K plays shard K of N)"
if [ $# -ne 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "$usage" >&2
    exit 2
fi
sweep=$1
prefix=$2
shards=$3
shard=$SLURM_ARRAY_TASK_ID
if ! [[ $shards =~ ^[1-9][0-9]{0,6}$ ]] || ! [[ $shard =~ ^[1-9][0-9]{0,6}$ ]] || [ "$shard" -gt "$shards" ]; then
    echo "sweep_slurm.sh: task $shard is no shard of '$shards': number the array's tasks from 1 to N" >&2
    echo "$usage" >&2
    exit 2
fi
lab=${TAVREL_LAB:-build/lab/tavrel-lab}
out=$prefix.$shard
# Once the shard's directory holds its sweep.txt, the shard has started: it goes on from where it stopped
resume=()
[ -e "$out/sweep.txt" ] && resume=(--resume)
echo "sweep_slurm.sh: task $shard (restart ${SLURM_RESTART_COUNT:-0}): shard $shard/$shards into $out" \
    "${resume[*]}" >&2
exec "$lab" --sweep "$sweep" --out "$out" --shard "$shard/$shards" "${resume[@]}"
