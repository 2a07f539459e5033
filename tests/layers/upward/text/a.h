// Includes a file of the layer above.
#pragma once
#include "app/b.h"
