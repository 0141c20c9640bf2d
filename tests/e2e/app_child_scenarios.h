#pragma once
// The app tests that need the program in a process of their own run app_e2e again as
// `--child <scenario> [arguments...]`; each scenario ends that process as the program would.

namespace lomis::testing {

// Prints the first window's properties as key=value lines.
int report_first_window();
// Prints the page's current deep links as `current=<JSON>` once it has them.
int first_start_with_a_link();
// The page asks the program to exit with status 3.
int exit_with_three_from_the_page();
// The page asks the program to restart.
int restart_from_the_page();

}  // namespace lomis::testing
