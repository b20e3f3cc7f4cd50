/*
 * Adds user and system time into one figure, so a caller gets the CPU used over a span by
 * subtracting two readings.
 */
#include "bench/process_cpu_time.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& time) {
    // The two 32-bit halves join into a count of 100 ns units, 10,000,000 to the second.
    return ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
#else
#include <sys/resource.h>

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif
