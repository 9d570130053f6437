/*
 * Checks the POSIX error text against strerror, first on one thread and then under concurrent
 * calls.
 */
#include "platform/error.hpp"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(SystemErrorTextPosix, IsTheLibrarysMessageWithTheCode)
{
  for (int code : {ENOENT, EACCES, ENOTEMPTY, EBUSY, ENOTDIR}) {
    EXPECT_EQ(platform::system_error_text({code}),
              std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
  }
  // From many threads at once each text stays whole.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // Odd and even threads ask for different codes, so a message buffer shared between threads
      // could show up as the wrong text.
      const int code = t % 2 ? EACCES : ENOTEMPTY;
      const std::string expected = platform::system_error_text({code});
      for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(platform::system_error_text({code}), expected);
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
}
