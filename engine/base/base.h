// The engine's foundation layer in one include.
#pragma once

#include "engine/base/buffer.h"
#include "engine/base/grid.h"
#include "engine/base/ini.h"
#include "engine/base/platform.h"
#include "engine/base/random.h"
#include "engine/base/text.h"
#include "engine/base/value.h"
