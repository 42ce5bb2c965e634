/*
 * Maps slots directly onto pthread keys. No destructor is registered, so a value still set when
 * its thread ends is not released here.
 */
#include "host/host_tls.h"

#include <pthread.h>

static_assert(sizeof(pthread_key_t) <= sizeof(HostTlsKey));

bool hostTlsCreate(HostTlsKey* key) {
  pthread_key_t k;
  if (pthread_key_create(&k, nullptr) != 0) return false;
  *key = static_cast<HostTlsKey>(k);
  return true;
}

void* hostTlsGet(HostTlsKey key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }

void hostTlsSet(HostTlsKey key, void* value) { pthread_setspecific(static_cast<pthread_key_t>(key), value); }
