#!/bin/sh
# Runs the start-up benchmark on a private X display without a window manager: the program
# asks for a maximized window and the baseline does not, and with no window manager to grant
# it both windows have the same size, so their memory compares like with like.
#   startup_bench.sh STARTUP_BENCH [ARGUMENTS...]
here=$(dirname "$0")
exec "$here/../tests/e2e/run_in_display.sh" --no-window-manager "$@"
