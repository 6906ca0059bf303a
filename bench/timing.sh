# Timing shared by the whole-process benchmarks; sourced, with $runs set by the caller.

now() { date +%s.%N; }

# best_time input command...: the shortest of $runs wall-clock times of the command with the
# file input on its standard input and its output thrown away.
best_time() {
    input=$1
    shift
    best=
    r=0
    while [ "$r" -lt "$runs" ]; do
        start=$(now)
        "$@" < "$input" > /dev/null
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" \
            'BEGIN { t = e - s; if (b == "" || t < b + 0) b = t; printf "%.4f", b }')
        r=$((r + 1))
    done
    echo "$best"
}
