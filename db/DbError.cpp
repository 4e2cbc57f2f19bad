#include "DbError.h"
