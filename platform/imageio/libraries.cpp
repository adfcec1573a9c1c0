#include "platform/imageio/libraries.h"

#include <cstdlib>
#include <mutex>

#include <exiv2/exiv2.hpp>
#include <vips/vector.h>
#include <vips/vips8>

#include "platform/imageio/imageioerror.h"

namespace pq::imageio {

namespace {

std::mutex xmpToolkitMutex;

// The XMP toolkit inside Exiv2 is not thread-safe; Exiv2 takes this lock
// around it once it is handed over at initialisation.
void lockXmpToolkit(void* data, bool lock)
{
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Decoders warn about harmless oddities of many real files; failures reach
// the caller as errors instead.
void dropLibraryWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

} // namespace

void startLibraries()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (VIPS_INIT("pelloquintar") != 0)
            return;
        // The operation cache would hand back stale pixels of a file that
        // changed on disk and keeps decoded images alive.
        vips_cache_set_max(0);
        if (!std::getenv("VIPS_CONCURRENCY"))
            vips_concurrency_set(1);
        // The SIMD code liborc compiles for libvips is freed racily when
        // several threads decode at once (a decode crashed in
        // orc_code_free); the plain loops cost a few per cent.
        vips_vector_set_enabled(FALSE);
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), dropLibraryWarning, nullptr);

        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkitMutex);
        Exiv2::enableBMFF(true);
        started = true;
    });
    if (!started)
        throw ImageIoException(ImageIoError::unsupportedFormat, "libvips could not be started");
}

void releaseThreadResources()
{
    vips_thread_shutdown();
}

} // namespace pq::imageio
