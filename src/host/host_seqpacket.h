#pragma once
// Local message channels between two processes of the same user (the
// stand-in for a named pipe in message mode): a listening end created by
// name, connected ends that carry whole datagrams in order, each send one
// message, never merged or split.
//
// Names go through hostObjectName; the channel is a socket file in the
// host's object directory (/dev/shm), mode 0600 from the moment it has its
// name. A name whose object form does not fit a socket address is cut and
// ends in "~" and a 64-bit hash of the whole form.
//
// Promises:
// - hostSeqpacketAccept hands out only peers of the caller's user whose
//   process id is the expected one (the host's peer credentials, fixed at
//   connect time); any other peer is closed at once.
// - Sends never raise a signal when the peer has gone: they answer Closed.
// - Blocking: only Accept and Receive, each bounded by its timeout
//   (kHostSeqpacketForever: no limit); hostSeqpacketConnect waits while the
//   listener's queue is full. No locks; one end belongs to one thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/host_process.h"

struct HostSeqpacket;
struct HostSeqpacketListener;

enum class HostSeqpacketStatus {
  Ok,
  Timeout,  // nothing arrived in time
  Closed,   // the peer has closed its end
  Refused,  // a peer connected but failed the credential check
  Missing,  // no channel of that name, or nobody listens on it
  Failed,   // the host refused the operation
};

inline constexpr uint32_t kHostSeqpacketForever = UINT32_MAX;

// Creates the channel `name`, replacing a stale socket file of that name
// left by an ended process. Null when the host refuses.
HostSeqpacketListener* hostSeqpacketListen(std::string_view name);
// Removes the name and closes the listener; connected ends stay usable.
void hostSeqpacketListenerClose(HostSeqpacketListener* listener);

// Waits for one connection from process `expectedPeer`. Ok and the end in
// *out; Refused when a different process (or user) connected, which is
// closed; Timeout; Failed.
HostSeqpacketStatus hostSeqpacketAccept(HostSeqpacketListener* listener, HostPid expectedPeer, uint32_t timeoutMs,
                                        HostSeqpacket** out);
// Connects to the existing channel `name`: Ok, Missing, Failed.
HostSeqpacketStatus hostSeqpacketConnect(std::string_view name, HostSeqpacket** out);

// Sends `message` as one datagram: Ok, Closed, Failed.
HostSeqpacketStatus hostSeqpacketSend(HostSeqpacket* end, std::span<const std::byte> message);
// Receives one datagram into `buffer`. Ok with the datagram's full length
// in *size: a longer datagram is cut to the buffer (the rest is dropped),
// so callers expecting a fixed size compare *size with it. Timeout, Closed
// (also for an empty datagram, which the peer's close looks like), Failed.
HostSeqpacketStatus hostSeqpacketReceive(HostSeqpacket* end, std::span<std::byte> buffer, uint32_t timeoutMs,
                                         size_t* size);
void hostSeqpacketClose(HostSeqpacket* end);
