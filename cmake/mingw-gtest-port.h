// GoogleTest's own porting header for the mingw-w64 builds, put in place of the empty one by
// scripts/setup.sh before GoogleTest is built. The compilers of the win32 thread model have no
// std::mutex or std::condition_variable, on which GoogleTest builds only its Notification; all
// its other locking uses Windows critical sections of its own. A notification is waited for by
// GoogleTest's own thread helpers only, so a plain flag is enough for it.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>
#include <thread>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  void Notify() { notified_.store(true); }
  void WaitForNotification()
  {
    while (!notified_.load())
      std::this_thread::yield();
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing

#endif
