// Back to the state of a new process, for tests and tools that read one
// instance after another: the store and every walk's state released.
#pragma once

void reset_solver();
