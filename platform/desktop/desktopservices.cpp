#include "platform/desktop/desktopservices.h"

#include "platform/desktop/systemdesktopservices.h"

namespace pq::platform {

DesktopServices::~DesktopServices() = default;

DesktopServices& DesktopServices::shared()
{
    static auto* const services = new SystemDesktopServices();
    return *services;
}

} // namespace pq::platform
