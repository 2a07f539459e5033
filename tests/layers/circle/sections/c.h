// Includes the file that includes it.
#pragma once
#include "sections/d.h"
