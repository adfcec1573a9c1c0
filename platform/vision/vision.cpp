#include "platform/vision/vision.h"
