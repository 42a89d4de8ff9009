#pragma once

#include "report/ReportTemplate.h"

// A report template from the program's resources (":/report/<file>"); a
// template missing or refused there is the program's own fault and throws.
ReportTemplate LoadReportResource(const char* file);
