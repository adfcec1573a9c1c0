// The scripted photo sources with their scripted reject destinations, for
// tests and test rigs that commit.
#pragma once

#include "support/scripteddestination.h"
#include "support/scriptedsource.h"
