#pragma once
// For host_trace only: the descriptor of a channel end, to wait on it
// together with the tracer's own events.
struct HostSeqpacket;
int hostSeqpacketFd(const HostSeqpacket* end);
