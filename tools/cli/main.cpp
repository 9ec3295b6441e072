// Entry of the zuraded command: the arguments, as the platform gives them, run through the
// command table (command.hpp) with the console as the output.
#include "command.hpp"
#include "console.hpp"
#include "output.hpp"

int main(int argc, char** argv) {
  ConsoleOutput output;
  return run_command_line(command_line_arguments(argc, argv), output);
}
