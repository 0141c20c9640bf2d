/*
 * Entry point: runs lomis::run and returns its value as the exit status.
 */
#include "app/run.h"

int main() { return lomis::run(); }
