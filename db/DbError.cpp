#include "db/DbError.h"
