// The browser's fixtures: the library scope's, over the window's model and
// the settings whose Group By choices it follows.
#pragma once

#include "session/scope/support/loadrecorder.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/settings.h"

namespace pq::ui::browser::test {

using namespace session::scopetest;

using BrowserWorld = session::scopetest::BasicScopeWorld<LibraryBrowserModel, ui::Settings>;
using BrowserFixture = session::scopetest::BasicScopeFixture<LibraryBrowserModel, ui::Settings>;
using LoadFixture = session::scopetest::BasicLoadFixture<LibraryBrowserModel, ui::Settings>;

} // namespace pq::ui::browser::test
