// Linked only into the ThreadSanitizer build of the programs that use Qt (scripts/sanitize.sh).
//
// Qt is not built with ThreadSanitizer, and the queue and semaphore with which
// QMetaObject::invokeMethod hands a call to the window's thread and waits for it are invisible to
// it. Every worker-to-window call would then look like a race between the worker's variables and
// the code that runs on the window's thread. The linker sends our calls of
// QMetaObject::invokeMethodImpl here (--wrap); this wrapper states the ordering that Qt provides:
// what the caller did before the call is seen by the slot, and, for a blocking call, what the slot
// did is seen by the caller once the call returns. Nothing else is hidden: an access of our code
// that is not ordered by such a call is still reported.
#include <QObject>

#include <sanitizer/tsan_interface.h>

namespace {

// Runs the caller's slot between an acquire of the hand-off and a release of its completion, and
// orders its destruction after both.
class AnnotatedSlot : public QtPrivate::QSlotObjectBase {
public:
    AnnotatedSlot(QtPrivate::QSlotObjectBase* inner, char* done) : QSlotObjectBase(&Impl), m_inner(inner), m_done(done)
    {}

private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret)
    {
        auto* me = static_cast<AnnotatedSlot*>(self);
        switch (which) {
        case Destroy:
            // The last reference may go on either thread: for a blocking call Qt drops it on the
            // caller's once the slot has run.
            __tsan_acquire(me);
            me->m_inner->destroyIfLastRef();
            delete me;
            break;
        case Call: {
            __tsan_acquire(me);
            char* const done = me->m_done;
            me->m_inner->call(receiver, args);
            if (done != nullptr) {
                __tsan_release(done);
            }
            // The last touch of this object here: what follows the release is not ordered.
            __tsan_release(me);
            break;
        }
        case Compare:
            *ret = me->m_inner->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_inner;
    char* m_done;  // the blocked caller's completion mark; null when the caller does not wait
};

}  // namespace

// The names the linker gives the original function and our replacement.
bool RealInvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret) __asm__(
    "__real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
bool WrappedInvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret) __asm__(
    "__wrap__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");

bool WrappedInvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret)
{
    // The slot object may be gone by the time the call returns, so the completion mark of a
    // blocking call lives on the caller's stack, which outlasts it.
    char done = 0;
    const bool blocking = type == Qt::BlockingQueuedConnection;
    auto* annotated = new AnnotatedSlot(slot, blocking ? &done : nullptr);
    __tsan_release(annotated);
    const bool invoked = RealInvokeMethodImpl(object, annotated, type, ret);
    if (blocking) {
        __tsan_acquire(&done);
    }
    return invoked;
}
