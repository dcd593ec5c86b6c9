#pragma once
#include <cstdio>
#include <cstdlib>
#include <thread>

// The thread that owns an object: the one that made it, or the one it was handed to. Objects that
// only one thread may use (the window's models, the link) check each call against it. The check
// is on in debug builds and wherever the tests are built (VEK_THREAD_CHECKS); a call from another
// thread then stops the program with the place named, rather than race unseen.
class ThreadOwner {
public:
    ThreadOwner() : m_owner(std::this_thread::get_id()) {}

    // From here on the calling thread owns the object (a window made on one thread and run on
    // another, a link opened by a new worker).
    void TakeOver() { m_owner = std::this_thread::get_id(); }
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }

    // `where` names the call, for the message.
    void Check(const char* where) const
    {
#if !defined(NDEBUG) || defined(VEK_THREAD_CHECKS)
        if (!OnOwnerThread()) {
            std::fprintf(stderr, "%s called from a thread that does not own it\n", where);
            std::abort();
        }
#else
        (void)where;
#endif
    }

private:
    std::thread::id m_owner;
};
