#include "platform/warmup.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace platform {

std::jthread warmUpInBackground() {
    return std::jthread([] {
#ifdef Q_OS_LINUX
        // Below the main thread, so that this uses the time the main thread
        // leaves idle rather than taking turns with it; not so far below
        // that a busy machine starves it while the main thread waits for a
        // cache it is filling.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
        QFontDatabase::families();
        // A reader that must guess the format of what it reads asks every
        // plugin, which loads them all.
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader(&nothing).canRead();
    });
}

} // namespace platform
