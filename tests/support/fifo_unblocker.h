#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

// For a test that must not block on a named pipe: should the code under test open it after all,
// a writer comes along after `patience` (looking every 50 ms whether it is still wanted), so that
// the test fails instead of hanging. Done() dismisses it and waits for its thread.
class FifoUnblocker {
public:
    FifoUnblocker(const std::filesystem::path& fifo, std::chrono::milliseconds patience)
        : m_thread([this, fifo, patience] {
              constexpr std::chrono::milliseconds kLook{50};
              for (auto waited = std::chrono::milliseconds{0}; waited < patience && !m_done; waited += kLook) {
                  std::this_thread::sleep_for(kLook);
              }
              if (!m_done) {
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      ::close(fd);
                  }
              }
          })
    {}
    ~FifoUnblocker() { Done(); }
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

    void Done()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
