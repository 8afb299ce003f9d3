#include "runtime/media/animator.h"
