#include "tracery.h"
