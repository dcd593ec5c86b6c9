#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/serial_port.h"

// A port whose reads hand out prepared chunks, one chunk per read, exactly as queued: lets a test
// decide how the unit's bytes are cut into reads. Writes are recorded.
class ScriptedPort : public SerialPort {
public:
    void QueueRead(const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reads.push_back(bytes);
    }
    std::vector<std::string> Written()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_written;
    }
    // Waits until the reader has taken every queued chunk and handled the last one.
    bool WaitDrained(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_reads.empty() && m_emptyReadsSinceLastChunk >= 2) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    SerialError Open(const std::string&) override
    {
        m_open = true;
        return SerialError::None;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    // Its reads never wait long, so the reader may always read.
    bool WaitForInput(std::chrono::milliseconds) override { return true; }
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_reads.empty()) {
                std::string& front = m_reads.front();
                const std::size_t n = std::min(front.size(), static_cast<std::size_t>(size));
                std::copy(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n), buffer);
                front.erase(0, n);
                if (front.empty()) {
                    m_reads.pop_front();
                }
                m_emptyReadsSinceLastChunk = 0;
                return static_cast<int>(n);
            }
            ++m_emptyReadsSinceLastChunk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    bool Write(const std::uint8_t* data, int size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        return m_open;
    }
    void PurgeTransmit() override {}
    void ClearError() override {}
    SerialError LastError() const override { return SerialError::None; }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_reads;
    std::vector<std::string> m_written;
    int m_emptyReadsSinceLastChunk = 0;
    std::atomic<bool> m_open{false};
};
