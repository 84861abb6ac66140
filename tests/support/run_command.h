// Test fixture: runs a shell command and gives back what it wrote to
// standard output, with its exit status in *status (-1 when it did not exit
// normally or could not start).
#pragma once
#include <string>

std::string jx_test_run_command(const std::string &command, int *status);
