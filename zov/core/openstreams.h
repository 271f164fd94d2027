// The output streams that file values of the run hold open. A run that ends, or an error
// that ends the process, must not lose what they still buffer: they are flushed and closed
// at the end of the run, and flushed before the process exits on an error.
#pragma once

struct BufStream;

// Kept from when a file value opens the stream for writing until it is closed; keeping a
// kept stream again changes nothing.
void KeepOpenStream(BufStream* stream);
// Flushes, closes and frees the stream and forgets it.
void CloseOpenStream(BufStream* stream);
// Flushes and closes every kept output stream, first (when kept) before the others.
void CloseOpenOutputStreams(BufStream* first);
// Flushes every kept output stream, first before the others; they stay open.
void FlushOpenOutputStreams(BufStream* first);
// From now on an exit of the process on this thread flushes every kept output stream, the
// one selected (selected answers it, or null) first.
void FlushOpenStreamsAtExit(BufStream* (*selected)());
