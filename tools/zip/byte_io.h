// The archive I/O kit's outcome type, sources and sinks, under the names
// the ZIP container code uses for them.
#pragma once
#include "tools/archive_io/streams.h"

namespace zipcore {

using archive_io::Fault;
using archive_io::MemorySource;
using archive_io::Sink;
using archive_io::Source;
using archive_io::Status;
using archive_io::VectorSink;

}  // namespace zipcore
