#include "platform/process.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace platform {

Arguments command_line_arguments(int argc, char** argv)
{
  // Arguments are bytes; they are used and shown exactly as given.
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    args.list.emplace_back(argv[i]);
  }
  return args;
}

Instant monotonic_now()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return {static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::uint64_t monotonic_millis()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

unsigned logical_processors()
{
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void set_current_thread_name(const std::string& name)
{
  // The kernel keeps 15 bytes of a name; the end, with the running number, matters most.
  const std::string tail = name.size() > 15 ? name.substr(name.size() - 15) : name;
  pthread_setname_np(pthread_self(), tail.c_str());
}

void exit_process(int status) { _exit(status); }

void init_process()
{
  // Giving freed memory back to the system makes the C library flush the address space's
  // translations on every processor; with dozens of threads freeing path strings that was
  // 70% of the time on a chain of 2,000 directories. A run is short: keep what it freed.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  // A deep tree is walked and removed through one descriptor per level; the default soft
  // limit of 1024 would stop a chain of a few thousand directories.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace platform
