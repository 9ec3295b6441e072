// The fault points of the library's own binaries: none ever fails. This is the only routine
// of its object file, so a binary that links an injector of its own never takes this one
// from the library.
#include "base/fault.hpp"

void fault_point(FaultPoint) {}
