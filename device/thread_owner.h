#pragma once
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The thread an object belongs to, checked where the object is used: the window's thread for the
// window's models and the pages' presenters, the thread that opened it for the link. The check is
// compiled in for debug builds and wherever the tests are built (VEK_THREAD_CHECKS); a call from
// another thread then ends the program with a line naming the call, rather than race unseen.
class ThreadOwner {
public:
    // Owned by the thread that makes it, or by nobody until a thread takes it.
    explicit ThreadOwner(bool owned = true) : m_owner(owned ? std::this_thread::get_id() : std::thread::id{}) {}

    // The calling thread becomes the owner (a window made on one thread and run on another, the
    // link on opening).
    void Take() { m_owner.store(std::this_thread::get_id()); }
    // Nobody owns it: any thread may take it next (the link once closed).
    void Release() { m_owner.store(std::thread::id{}); }
    // The owner, or no owner at all.
    bool CallerMayUse() const
    {
        const std::thread::id owner = m_owner.load();
        return owner == std::thread::id{} || owner == std::this_thread::get_id();
    }
    bool OnOwnerThread() const { return m_owner.load() == std::this_thread::get_id(); }

    // `what` names the call, for the line.
    void Check([[maybe_unused]] const char* what) const
    {
#if !defined(NDEBUG) || defined(VEK_THREAD_CHECKS)
        if (!CallerMayUse()) {
            std::fprintf(stderr, "%s used from a thread that does not own it\n", what);
            std::abort();
        }
#endif
    }

private:
    std::atomic<std::thread::id> m_owner;
};
