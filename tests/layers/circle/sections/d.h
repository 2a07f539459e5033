#pragma once
#include "sections/c.h"
