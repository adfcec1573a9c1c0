#pragma once
// Reaches up to the list: refused.
#include "ui/list/listview.h"
