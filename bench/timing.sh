# Timing shared by the whole-process benchmarks; sourced after inputs.sh.
#
# The clock is the shell's own $EPOCHREALTIME under bash (read without starting a process, so
# that runs of a millisecond can be timed), else date. Every timed run is one line
# "run start end label" in the file $timelog, which the caller names; median and ratio read it.
# A label may hold blanks.

stamp() {
    if [ -n "${EPOCHREALTIME:-}" ]; then stamp=$EPOCHREALTIME; else stamp=$(date +%s.%N); fi
}

# timed label run input errfile command...: one run of the command with input on its standard
# input, standard output thrown away and standard error in errfile; logged as run number `run`
# of label. Returns the command's status.
timed() {
    label=$1 run=$2 input=$3 errfile=$4
    shift 4
    stamp
    start=$stamp
    status=0
    "$@" < "$input" > /dev/null 2> "$errfile" || status=$?
    stamp
    echo "$run $start $stamp $label" >> "$timelog"
    return "$status"
}

# reached_end errfile: whether the last line of errfile ends with the text of the end line
# (inputs.sh), which a formatter writes only once it has read its whole input. Shell builtins
# only, so that it costs a timed loop nothing.
reached_end() {
    last=
    while IFS= read -r line; do last=$line; done < "$1"
    case $last in *" $endtext") return 0 ;; esac
    return 1
}

# race runs input [label check command]...: every command (a string the shell evaluates) runs
# `runs` times on the input, in turn (the first, the second, ..., the first again), so that a
# drift of the machine's speed touches all alike. Where check is "end", each run must have
# reached the end of its input; where it is "ok", each must end with status 0; "-" checks
# nothing. A run that fails its check stops the benchmark with the run's last messages.
race() {
    runs=$1 input=$2
    shift 2
    r=1
    while [ "$r" -le "$runs" ]; do
        # One round takes each triple off the front and puts it back at the end.
        n=$#
        while [ "$n" -gt 0 ]; do
            label=$1 check=$2 cmd=$3
            shift 3
            n=$((n - 3))
            failed= status=0
            timed "$label" "$r" "$input" "$tmp/race.err" eval "$cmd" || status=$?
            case $check in
            end) reached_end "$tmp/race.err" || failed="stopped before the end of its input" ;;
            ok) [ "$status" -eq 0 ] || failed="exit status $status" ;;
            esac
            if [ -n "$failed" ]; then
                echo "$0: $label failed ($failed):" >&2
                tail -3 "$tmp/race.err" >&2
                exit 1
            fi
            set -- "$@" "$label" "$check" "$cmd"
        done
        r=$((r + 1))
    done
}

# median label: the median time of label's runs, in seconds.
median() {
    awk -v l="$1" '{ line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line) }
        line == l { t[++n] = $3 - $2 }
        END {
            for (i = 2; i <= n; i++) { v = t[i]; for (j = i - 1; j > 0 && t[j] > v; j--) t[j + 1] = t[j]; t[j + 1] = v }
            printf "%.4f", n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
        }' "$timelog"
}

# ratio a b: how many times longer b took than a, the median over runs of the same number.
ratio() {
    awk -v a="$1" -v b="$2" '{ line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line) }
        line == a { ta[$1] = $3 - $2 } line == b { tb[$1] = $3 - $2 }
        END {
            for (r in ta) if (r in tb && ta[r] > 0) q[++n] = tb[r] / ta[r]
            for (i = 2; i <= n; i++) { v = q[i]; for (j = i - 1; j > 0 && q[j] > v; j--) q[j + 1] = q[j]; q[j + 1] = v }
            if (n == 0) printf "-"; else printf "%.2f", n % 2 ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2
        }' "$timelog"
}

# mbps bytes seconds: throughput in MB/s.
mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", (t > 0 ? n / 1048576 / t : 0) }'; }

# peak_kb input errfile command...: the peak resident set size in kB of one run, from
# /usr/bin/time; "-" where it is not installed.
peak_kb() {
    input=$1 errfile=$2
    shift 2
    if [ -x /usr/bin/time ] && /usr/bin/time -f %M true > /dev/null 2>&1; then
        /usr/bin/time -f %M -o "$tmp/peak" "$@" < "$input" > /dev/null 2> "$errfile" || true
        tail -1 "$tmp/peak"
    else
        "$@" < "$input" > /dev/null 2> "$errfile" || true
        echo -
    fi
}
