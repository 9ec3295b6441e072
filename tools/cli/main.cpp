// Entry of the zuraded command: the arguments, as the platform gives them, run through the
// command table (command.hpp) with the console as the output.
#include "base/system.hpp"
#include "command.hpp"
#include "console.hpp"
#include "output.hpp"

int main(int argc, char** argv) {
  ConsoleOutput output;
  const Args args = command_line_arguments(argc, argv);
  // Double-clicked in Explorer: a check of its own folder, in a window that waits to be read.
  if (args.empty() && console_is_own_window()) {
    return run_double_clicked(directory_of(main_executable_path()), output, console_wait_for_enter);
  }
  return run_command_line(args, output);
}
