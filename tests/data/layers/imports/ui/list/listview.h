#pragma once
// Uses the common views below it: passes.
#include "ui/common/commonview.h"
