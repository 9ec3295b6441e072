// The fault injector of the unit tests and of the plug-in's test variant: a fault point
// armed for its n-th pass throws std::bad_alloc at that pass (passes up to the 64th).
//
// The test variant is armed from the environment when its first fault point runs:
//   ZURADED_FAULTS=body_piece=1,menu_command=2,menu_command=3
// fails the first body piece and the second and third menu commands of the process.
#pragma once

#include "base/fault.hpp"

// Arms point to fail at its pass-th pass from now (1: the next one), besides earlier arms.
void fault_arm(FaultPoint point, int pass = 1);
// Disarms every point and sets every count to 0.
void fault_disarm_all();
// Passes of point since the last fault_disarm_all (or the start of the process).
int fault_passes(FaultPoint point);
// Faults thrown since then.
int fault_thrown();
