#include "index/index_state.h"

IndexStore indexStores[2];
