#include "core/imageops/quantize.h"
