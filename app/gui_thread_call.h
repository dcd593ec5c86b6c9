#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <type_traits>
#include <utility>

// Runs `call` on the thread of `context` (the window's thread) and returns its result once it has
// run, so a worker's view call is as synchronous as a direct one. On the window's thread the call
// is made directly. Once `closing` is set the window no longer serves workers: the call is skipped
// and `fallback` returned, so a worker never blocks on a window that is going away.
template <typename Result, typename Call>
Result CallOnGuiThread(QObject* context, const std::atomic<bool>& closing, Result fallback, Call&& call)
{
    if (QThread::currentThread() == context->thread()) {
        return call();
    }
    if (closing) {
        return fallback;
    }
    Result result = std::move(fallback);
    QMetaObject::invokeMethod(
        context,
        [&] {
            if (!closing) {
                result = call();
            }
        },
        Qt::BlockingQueuedConnection);
    return result;
}

template <typename Call>
void CallOnGuiThread(QObject* context, const std::atomic<bool>& closing, Call&& call)
{
    if (QThread::currentThread() == context->thread()) {
        call();
        return;
    }
    if (closing) {
        return;
    }
    QMetaObject::invokeMethod(
        context,
        [&] {
            if (!closing) {
                call();
            }
        },
        Qt::BlockingQueuedConnection);
}
