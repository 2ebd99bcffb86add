#!/usr/bin/env bash
# sweep_slurm.sh -- one shard of a sweep per task of a Slurm job array: task K of N plays shard K/N on the
# cores Slurm gives it, into PREFIX.K; a task that is requeued (or run again) resumes its shard. Once every task
# has ended, tavrel-lab --merge PREFIX.* --out DIR joins the shards.
# Usage, from the project root on the cluster:
#     sbatch --array=1-8 tools/sweep_slurm.sh SWEEP_FILE PREFIX
#     tavrel-lab --merge PREFIX.* --out DIR        (after the array; build/lab/tavrel-lab in a checkout)
#SBATCH --job-name=tavrel-sweep
#SBATCH --cpus-per-task=16
#SBATCH --requeue
set -euo pipefail

if [ $# -ne 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=1-N tools/sweep_slurm.sh SWEEP_FILE PREFIX   (each task plays one shard)" >&2
    exit 2
fi
sweep=$1
prefix=$2
lab=${TAVREL_LAB:-build/lab/tavrel-lab}
# The array may be numbered from any first index: shards count from 1
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-1} + 1))
out=$prefix.$shard
resume=()
[ -f "$out/progress" ] && resume=(--resume)
exec "$lab" --sweep "$sweep" --out "$out" --shard "$shard/$SLURM_ARRAY_TASK_COUNT" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" "${resume[@]}"
