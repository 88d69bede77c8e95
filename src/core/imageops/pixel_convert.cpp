#include "core/imageops/raster.h"
