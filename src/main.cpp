/*
 * Passes the command tail to run_sequence, whose result becomes the exit status.
 */
#include "run/command_line.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) { return teldir::run::run_sequence(teldir::run::command_tail(argc, argv).text()); }
