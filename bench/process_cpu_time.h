// The CPU time this process has used so far, user and system, in seconds:
// getrusage on POSIX systems, GetProcessTimes on Windows.
#pragma once

double ProcessCpuSeconds();
