/*
 * Anchors the interface's virtual destructor in one source file by defining it out of line.
 */
#include "platform/desktop/desktopservices.h"

#include "platform/desktop/systemdesktopservices.h"

namespace pq::platform {

DesktopServices::~DesktopServices() = default;

} // namespace pq::platform
