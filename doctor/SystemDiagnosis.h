#pragma once

#include "doctor/LinkDiagnosis.h"

// The diagnosis input of this computer: the root "/", this user and its
// groups, libusb loaded and asked for the meter, the COM ports present and
// their devices, and the program's data folder (SetProgramPaths done).
DiagnosisInput ThisComputer();
