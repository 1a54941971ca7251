#pragma once
// The temporary-media-file contract lives with the loaders, below the player, so that the
// content package's copier can extend it; players keep including it from here.
#include "vela/common/loader/MediaTempFile.h"
