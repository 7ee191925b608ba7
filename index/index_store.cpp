#include "index/index_store.h"

#include "app/memory.h"

void releaseStore(IndexStore* store) {
  if (!store) return;
  memFree(store->entries);
  memFree(store->keys);
  memFree(store->keyPool);
  memFree(store->pathPool);
  *store = IndexStore{};
}
