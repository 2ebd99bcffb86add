# checks.sh -- what the package tests share, sourced with the test's name: a scratch directory, $work, that
# goes when the test ends, and fail, which says what went wrong and counts it; `finish` ends the test.
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-$1-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    [ "$failures" -eq 0 ] && echo "$1: all checks passed"
    exit $((failures > 0))
}
